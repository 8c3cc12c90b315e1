#include "platform/brief_poll.h"

#include <sched.h>

#include <chrono>

namespace bx {

namespace {

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool BriefPoll::start() {
    if (paused_ > 0) {
        --paused_;
        polling_ = false;
        return false;
    }
    polling_ = true;
    untilUs_ = nowUs() + kPollUs;
    return true;
}

bool BriefPoll::again() {
    if (nowUs() >= untilUs_) return false;
    // A peer on this processor gets to answer.
    sched_yield();
    return true;
}

void BriefPoll::finish(bool hit) {
    if (!polling_) return;
    polling_ = false;
    if (hit) {
        misses_ = 0;
        return;
    }
    if (++misses_ >= kMaxMisses) {
        // One miss after the pause pauses again.
        misses_ = kMaxMisses - 1;
        paused_ = kPauseWaits;
    }
}

}  // namespace bx
