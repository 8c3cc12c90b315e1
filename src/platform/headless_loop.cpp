/*
 * Drives a message queue and a map of timers only from its owner's calls. pump drains the queue,
 * and advance steps a virtual clock, firing due timers one at a time. pumpFor and runUntil wait in
 * real time for messages from other threads. now_ changes only in advance, so tickMs never follows
 * real time.
 */
#include "platform/headless_loop.h"

#include <algorithm>

#include "platform/clock.h"

namespace bx {

HeadlessLoop::HeadlessLoop(uint64_t startTickMs) : now_(startTickMs) {}

HeadlessLoop::~HeadlessLoop() {
    queue_.shutdown();
}

void HeadlessLoop::setHandler(unsigned msg, MessageHandler handler) {
    queue_.setHandler(msg, std::move(handler));
}

intptr_t HeadlessLoop::send(unsigned msg, uintptr_t wparam, intptr_t lparam) {
    return queue_.send(msg, wparam, lparam);
}

void HeadlessLoop::post(unsigned msg, uintptr_t wparam, intptr_t lparam) {
    queue_.post(msg, wparam, lparam);
}

void HeadlessLoop::setTimer(int id, unsigned periodMs, TimerHandler handler) {
    Timer& t = timers_[id];
    // A zero period becomes 1 ms, so a re-armed timer's due time always moves forward and advance
    // cannot loop forever at one instant.
    t.period = std::max(periodMs, 1u);
    t.due = now_ + t.period;
    t.armed = ++armCount_;
    // Held by shared pointer so advance can keep the handler alive while it kills or replaces its
    // own timer.
    t.handler = std::make_shared<TimerHandler>(std::move(handler));
}

void HeadlessLoop::killTimer(int id) {
    timers_.erase(id);
}

bool HeadlessLoop::timerActive(int id) const {
    return timers_.count(id) != 0;
}

int HeadlessLoop::pump() {
    return queue_.drain();
}

void HeadlessLoop::advance(uint64_t ms) {
    const uint64_t end = now_ + ms;
    pump();
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            // Timers due after end are skipped; among the rest, the earliest due time fires next,
            // and on equal times the lowest arming count.
            if (it->second.due > end) continue;
            if (next == timers_.end() || it->second.due < next->second.due ||
                (it->second.due == next->second.due && it->second.armed < next->second.armed))
                next = it;
        }
        if (next == timers_.end()) break;
        const int id = next->first;
        Timer& t = next->second;
        now_ = t.due;
        // Re-arm before firing: the handler may kill or restart its timer.
        t.due = now_ + t.period;
        t.armed = ++armCount_;
        std::shared_ptr<TimerHandler> handler = t.handler;
        if (handler && *handler) (*handler)(id);
        pump();
    }
    // The clock lands on end even when the last timer fired earlier.
    now_ = end;
}

int HeadlessLoop::pumpFor(unsigned realMs) {
    const uint64_t end = steadyTickMs() + realMs;
    int count = pump();
    for (uint64_t t = steadyTickMs(); t < end; t = steadyTickMs()) {
        if (queue_.waitForMessage(unsigned(end - t))) count += pump();
    }
    return count;
}

bool HeadlessLoop::runUntil(const std::function<bool()>& done, unsigned realTimeoutMs) {
    const uint64_t end = steadyTickMs() + realTimeoutMs;
    for (;;) {
        pump();
        if (done()) return true;
        const uint64_t t = steadyTickMs();
        if (t >= end) return false;
        queue_.waitForMessage(unsigned(std::min<uint64_t>(end - t, 50)));
    }
}

}  // namespace bx
