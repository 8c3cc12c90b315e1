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
    // A peer on this processor gets to answer. When others held the
    // processor past the poll time, blocking serves better: a thread woken
    // from its wait runs sooner than one that gave the processor away.
    sched_yield();
    return nowUs() < untilUs_;
}

void BriefPoll::finish(bool hit) {
    if (!polling_) return;
    polling_ = false;
    if (hit) {
        misses_ = 0;
        pause_ = kFirstPause;
        return;
    }
    if (++misses_ < kMaxMisses) return;
    // Paused; after the pause one more miss pauses again, for longer.
    misses_ = kMaxMisses - 1;
    paused_ = pause_;
    if (pause_ < kLongestPause) pause_ *= 2;
}

}  // namespace bx
