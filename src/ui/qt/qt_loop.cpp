#include "ui/qt/qt_loop.h"

#include <QCoreApplication>
#include <algorithm>

#include "platform/clock.h"

namespace bx {

QtLoop::QtLoop()
    : context_(std::make_unique<QObject>()),
      // Each queued message schedules a drain on the GUI thread; a drain
      // handles everything queued by then, so later ones may find nothing.
      queue_([ctx = context_.get(), this] {
          QMetaObject::invokeMethod(
              ctx, [this] { queue_.drain(); }, Qt::QueuedConnection);
      }) {}

QtLoop::~QtLoop() {
    queue_.shutdown();
    for (auto& [id, t] : timers_) delete t.timer;
}

void QtLoop::setHandler(unsigned msg, MessageHandler handler) {
    queue_.setHandler(msg, std::move(handler));
}

intptr_t QtLoop::send(unsigned msg, uintptr_t wparam, intptr_t lparam) {
    return queue_.send(msg, wparam, lparam);
}

void QtLoop::post(unsigned msg, uintptr_t wparam, intptr_t lparam) {
    queue_.post(msg, wparam, lparam);
}

void QtLoop::setTimer(int id, unsigned periodMs, TimerHandler handler) {
    Timer& t = timers_[id];
    if (!t.timer) {
        t.timer = new QTimer();
        QObject::connect(t.timer, &QTimer::timeout, context_.get(), [this, id] {
            auto it = timers_.find(id);
            if (it == timers_.end()) return;
            std::shared_ptr<TimerHandler> h = it->second.handler;  // may replace itself
            if (h && *h) (*h)(id);
        });
    }
    t.handler = std::make_shared<TimerHandler>(std::move(handler));
    t.timer->start(int(std::max(periodMs, 1u)));
}

void QtLoop::killTimer(int id) {
    auto it = timers_.find(id);
    // The QTimer stays (a handler may be killing its own timer); it is reused.
    if (it != timers_.end() && it->second.timer) it->second.timer->stop();
}

bool QtLoop::timerActive(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second.timer && it->second.timer->isActive();
}

uint64_t QtLoop::tickMs() const {
    return steadyTickMs();
}

}  // namespace bx
