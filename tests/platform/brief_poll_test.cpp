#include "platform/brief_poll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace bx {
namespace {

// Runs one wait that polls (or not) and ends with or without a hit.
bool wait(BriefPoll& poll, bool hit) {
    const bool polled = poll.start();
    poll.finish(hit);
    return polled;
}

// Waits that do not poll until the next one that does.
int pauseLength(BriefPoll& poll) {
    int waits = 0;
    while (!wait(poll, true)) ++waits;
    return waits;
}

TEST(BriefPoll, KeepsPollingWhileThePeerAnswersInTime) {
    BriefPoll poll;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(wait(poll, true)) << i;
}

TEST(BriefPoll, PausesAfterMissesInARowLongerEachTimeUntilAHit) {
    BriefPoll poll;
    // A hit between misses starts the count again.
    for (int i = 0; i < BriefPoll::kMaxMisses - 1; ++i) EXPECT_TRUE(wait(poll, false));
    EXPECT_TRUE(wait(poll, true));
    for (int i = 0; i < BriefPoll::kMaxMisses; ++i) EXPECT_TRUE(wait(poll, false));
    for (int i = 0; i < BriefPoll::kFirstPause; ++i) EXPECT_FALSE(wait(poll, false)) << i;
    // Each probe after a pause that misses pauses again, twice as long, up
    // to the longest pause.
    EXPECT_TRUE(wait(poll, false));
    int expected = BriefPoll::kFirstPause;
    for (int round = 0; round < 6; ++round) {
        expected = std::min(expected * 2, BriefPoll::kLongestPause);
        int waits = 0;
        while (!wait(poll, false)) ++waits;  // ends with the next probe, a miss
        EXPECT_EQ(waits, expected) << round;
    }
    EXPECT_EQ(expected, BriefPoll::kLongestPause);
    // A probe that hits ends the pauses, and the next pause is short again.
    EXPECT_EQ(pauseLength(poll), BriefPoll::kLongestPause);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(wait(poll, true));
    for (int i = 0; i < BriefPoll::kMaxMisses; ++i) EXPECT_TRUE(wait(poll, false));
    EXPECT_EQ(pauseLength(poll), BriefPoll::kFirstPause);
}

TEST(BriefPoll, PollTimeEnds) {
    BriefPoll poll;
    ASSERT_TRUE(poll.start());
    std::this_thread::sleep_for(std::chrono::microseconds(2 * BriefPoll::kPollUs));
    EXPECT_FALSE(poll.again());
    poll.finish(false);
}

}  // namespace
}  // namespace bx
