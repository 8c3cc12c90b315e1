// Steady millisecond tick and local calendar time.
#pragma once

#include <cstdint>
#include <functional>

namespace bx {

struct LocalTime {
    int year = 0, month = 0, day = 0;  // month 1–12
    int hour = 0, minute = 0, second = 0;
};

// Milliseconds of a monotonic clock from an arbitrary start.
uint64_t steadyTickMs();

// The local calendar time (localtime_r), or what the installed source says.
LocalTime localTimeNow();

// Replaces the source localTimeNow() reads, so tests can fix the time stamps
// the log writes. An empty function restores the system clock.
void setLocalTimeSource(std::function<LocalTime()> source);

}  // namespace bx
