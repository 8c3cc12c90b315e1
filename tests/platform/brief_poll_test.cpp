#include "platform/brief_poll.h"

#include <gtest/gtest.h>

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

TEST(BriefPoll, KeepsPollingWhileThePeerAnswersInTime) {
    BriefPoll poll;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(wait(poll, true)) << i;
}

TEST(BriefPoll, PausesAfterMissesInARowAndProbesAgain) {
    BriefPoll poll;
    // A hit between misses starts the count again.
    for (int i = 0; i < BriefPoll::kMaxMisses - 1; ++i) EXPECT_TRUE(wait(poll, false));
    EXPECT_TRUE(wait(poll, true));
    for (int i = 0; i < BriefPoll::kMaxMisses; ++i) EXPECT_TRUE(wait(poll, false));
    for (int i = 0; i < BriefPoll::kPauseWaits; ++i) EXPECT_FALSE(wait(poll, false)) << i;
    // The probe after the pause misses: paused again at once.
    EXPECT_TRUE(wait(poll, false));
    for (int i = 0; i < BriefPoll::kPauseWaits; ++i) EXPECT_FALSE(wait(poll, true)) << i;
    // The probe hits: polling resumes for good.
    EXPECT_TRUE(wait(poll, true));
    for (int i = 0; i < BriefPoll::kMaxMisses - 1; ++i) EXPECT_TRUE(wait(poll, false));
    EXPECT_TRUE(wait(poll, true));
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
