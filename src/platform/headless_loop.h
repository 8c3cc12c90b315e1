// A window loop without a GUI, driven by its owner: tests and command-line
// use. The thread that constructs it is the window thread. Time is virtual:
// timers fire only when the owner advances the clock, so a 30 s timer costs
// nothing in a test. Messages from other threads wait in the queue until the
// owner pumps (pump, pumpFor, runUntil, advance).
#pragma once

#include <functional>
#include <map>

#include "platform/message_queue.h"
#include "platform/window_loop.h"

namespace bx {

class HeadlessLoop final : public WindowLoop {
  public:
    explicit HeadlessLoop(uint64_t startTickMs = 0);
    ~HeadlessLoop() override;

    void setHandler(unsigned msg, MessageHandler handler) override;
    intptr_t send(unsigned msg, uintptr_t wparam, intptr_t lparam) override;
    void post(unsigned msg, uintptr_t wparam, intptr_t lparam) override;
    void processPending() override { pump(); }
    void setTimer(int id, unsigned periodMs, TimerHandler handler) override;
    void killTimer(int id) override;
    bool timerActive(int id) const override;
    uint64_t tickMs() const override { return now_; }
    bool onWindowThread() const override { return queue_.onWindowThread(); }

    // Handles the queued messages; returns how many.
    int pump();
    // Moves the virtual clock forward by ms. Timers that fall due fire in
    // order of due time (equal times: the one armed first), each at its own
    // time; periodic timers re-arm. Queued messages are handled first and
    // after every timer, as a message loop handles them before WM_TIMER.
    void advance(uint64_t ms);
    // Handles messages as they arrive for realMs of real time (the virtual
    // clock stands still); returns how many were handled.
    int pumpFor(unsigned realMs);
    // Handles messages until done() holds (checked after each round of
    // messages and at least every 50 ms) or realTimeoutMs of real time
    // passed; returns done().
    bool runUntil(const std::function<bool()>& done, unsigned realTimeoutMs);

  private:
    struct Timer {
        unsigned period = 1;
        uint64_t due = 0;
        uint64_t armed = 0;  // arming order, breaks ties between equal due times
        std::shared_ptr<TimerHandler> handler;
    };
    MessageQueue queue_;
    std::map<int, Timer> timers_;
    uint64_t now_;
    uint64_t armCount_ = 0;
};

}  // namespace bx
