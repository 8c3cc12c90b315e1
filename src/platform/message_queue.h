// The queue behind every window loop: messages from any thread, handled on
// the window thread (the thread that constructed the queue). A send from
// another thread waits until its message was handled; a send from the window
// thread runs the handler at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/window_loop.h"

namespace bx {

class MessageQueue {
  public:
    // `wake` is called (from the enqueuing thread, with the queue's lock
    // held: it must not call back into the queue) after each message is
    // queued, so a GUI event loop can schedule a drain.
    explicit MessageQueue(std::function<void()> wake = {});
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    void setHandler(unsigned msg, MessageHandler handler);
    intptr_t send(unsigned msg, uintptr_t wparam, intptr_t lparam);
    void post(unsigned msg, uintptr_t wparam, intptr_t lparam);

    // Window thread: handles the messages queued when it starts (and what
    // their handlers queue meanwhile); returns how many were handled.
    int drain();
    // Window thread: waits until a message is queued or the time is up.
    bool waitForMessage(unsigned timeoutMs);
    bool onWindowThread() const { return std::this_thread::get_id() == windowThread_; }
    // Ends the queue: waiting and later sends return 0, posts are dropped.
    void shutdown();

  private:
    struct Item {
        unsigned msg = 0;
        uintptr_t wparam = 0;
        intptr_t lparam = 0;
        bool waited = false;  // a sender waits for the result
        bool done = false;
        intptr_t result = 0;
    };
    // Shared with waiting senders, so a sender that wakes after the queue
    // was destroyed still finds its lock and condition.
    struct State {
        std::mutex mutex;
        std::condition_variable queued;   // window thread waits for messages
        std::condition_variable handled;  // senders wait for their result
        std::deque<std::shared_ptr<Item>> items;
        std::map<unsigned, std::shared_ptr<MessageHandler>> handlers;
        bool closed = false;
    };
    intptr_t call(unsigned msg, uintptr_t wparam, intptr_t lparam);
    bool enqueue(const std::shared_ptr<Item>& item);

    std::thread::id windowThread_;
    std::function<void()> wake_;
    std::shared_ptr<State> state_;
};

}  // namespace bx
