/*
 * Checks that a fixed local-time source replaces localTimeNow() and that an empty source brings
 * back the real clock, whose year is at least 2024.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace bx {
namespace {

TEST(Clock, LocalTimeSourceCanBeFixedAndRestored) {
    setLocalTimeSource([] { return LocalTime{2015, 8, 10, 23, 2, 49}; });
    LocalTime t = localTimeNow();
    EXPECT_EQ(t.year, 2015);
    EXPECT_EQ(t.month, 8);
    EXPECT_EQ(t.second, 49);
    setLocalTimeSource({});
    t = localTimeNow();
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
}

}  // namespace
}  // namespace bx
