// The window loop of the Qt programs: messages and timers run on the Qt GUI
// thread (the thread that constructs the loop, which must be the one running
// the Qt event loop). A send from another thread waits until the GUI thread
// handled it; a send from the GUI thread runs the handler at once.
#pragma once

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "platform/message_queue.h"
#include "platform/window_loop.h"

namespace bx {

class QtLoop final : public WindowLoop {
  public:
    QtLoop();
    ~QtLoop() override;

    void setHandler(unsigned msg, MessageHandler handler) override;
    intptr_t send(unsigned msg, uintptr_t wparam, intptr_t lparam) override;
    void post(unsigned msg, uintptr_t wparam, intptr_t lparam) override;
    void processPending() override { queue_.drain(); }
    void setTimer(int id, unsigned periodMs, TimerHandler handler) override;
    void killTimer(int id) override;
    bool timerActive(int id) const override;
    uint64_t tickMs() const override;
    bool onWindowThread() const override { return queue_.onWindowThread(); }

  private:
    struct Timer {
        QTimer* timer = nullptr;
        std::shared_ptr<TimerHandler> handler;
    };
    std::unique_ptr<QObject> context_;  // lives on the GUI thread; queued drains run here
    MessageQueue queue_;
    std::map<int, Timer> timers_;
};

}  // namespace bx
