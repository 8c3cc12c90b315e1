// Steady millisecond tick and local calendar time.
#pragma once

#include <cstdint>

namespace bx {

struct LocalTime {
    int year = 0, month = 0, day = 0;  // month 1–12
    int hour = 0, minute = 0, second = 0;
};

uint64_t steadyTickMs();
LocalTime localTimeNow();

}  // namespace bx
