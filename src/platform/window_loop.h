// The window thread: the one thread that owns all window state. Other
// threads reach it only through messages. send() blocks until the message was
// handled (from the window thread itself the handler runs at once); post()
// queues it. Timers are identified by number and fire on the window thread.
#pragma once

#include <cstdint>
#include <functional>

namespace bx {

using MessageHandler = std::function<intptr_t(uintptr_t wparam, intptr_t lparam)>;
using TimerHandler = std::function<void(int id)>;

// Message numbers used between threads and the window.
enum : unsigned {
    MsgUser = 1024,
    MsgJob = 1025,       // transfer job → window (wparam kind, lparam value)
    MsgActivate = 1040,  // a second start of the program asks to raise the window
    MsgNetwork = 1135,   // network receiver → window
};

class WindowLoop {
  public:
    virtual ~WindowLoop() = default;

    // Handlers by message number; replaces an earlier handler for it.
    virtual void setHandler(unsigned msg, MessageHandler handler) = 0;
    // Synchronous: returns the handler's result once it has run (0 when no
    // handler, or when the loop shuts down before handling it).
    virtual intptr_t send(unsigned msg, uintptr_t wparam, intptr_t lparam) = 0;
    // Asynchronous: handled later on the window thread.
    virtual void post(unsigned msg, uintptr_t wparam, intptr_t lparam) = 0;
    // Window thread only: handles the messages queued so far. Call it while
    // waiting for a thread that may be blocked in send(), so it can finish.
    virtual void processPending() = 0;

    // Window thread only. (Re)starts timer `id` with the period (at least
    // 1 ms); it fires until killed.
    virtual void setTimer(int id, unsigned periodMs, TimerHandler handler) = 0;
    virtual void killTimer(int id) = 0;
    virtual bool timerActive(int id) const = 0;

    // Milliseconds from an arbitrary start; virtual under the headless loop.
    virtual uint64_t tickMs() const = 0;
    virtual bool onWindowThread() const = 0;
};

}  // namespace bx
