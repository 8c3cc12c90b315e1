// A window loop without a window thread: every message is handled at once on
// the thread that sends it. For command-line use, where a job's messages only
// feed a report: no thread switch and no wake-up per message. The handlers
// must be set before any thread sends, and must be safe to run on whatever
// thread sends (each job of a command usually has its own loop). Timers are
// not kept: nothing here fires them.
#pragma once

#include <map>

#include "platform/window_loop.h"

namespace bx {

class DirectLoop final : public WindowLoop {
  public:
    void setHandler(unsigned msg, MessageHandler handler) override;
    // Runs the handler on the calling thread; 0 when there is none.
    intptr_t send(unsigned msg, uintptr_t wparam, intptr_t lparam) override;
    // The same as send: there is no queue to hold it.
    void post(unsigned msg, uintptr_t wparam, intptr_t lparam) override;
    void processPending() override {}
    void setTimer(int, unsigned, TimerHandler) override {}
    void killTimer(int) override {}
    bool timerActive(int) const override { return false; }
    uint64_t tickMs() const override;
    bool onWindowThread() const override { return true; }

  private:
    std::map<unsigned, MessageHandler> handlers_;
};

}  // namespace bx
