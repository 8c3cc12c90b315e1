/*
 * Keeps the handlers and pending items in a State shared by pointer and guarded by one mutex. post
 * and a cross-thread send append an Item and signal queued. drain pops items one at a time and
 * runs their handlers outside the lock, then marks waited items done and signals handled. shutdown
 * closes the queue and completes each pending item with 0, so blocked senders return.
 */
#include "platform/message_queue.h"

#include <chrono>

namespace bx {

MessageQueue::MessageQueue(std::function<void()> wake)
    : windowThread_(std::this_thread::get_id()),
      wake_(std::move(wake)),
      state_(std::make_shared<State>()) {}

MessageQueue::~MessageQueue() {
    shutdown();
}

void MessageQueue::setHandler(unsigned msg, MessageHandler handler) {
    std::lock_guard lock(state_->mutex);
    // An empty handler removes the entry, so call then returns 0 for that message.
    if (handler)
        state_->handlers[msg] = std::make_shared<MessageHandler>(std::move(handler));
    else
        state_->handlers.erase(msg);
}

intptr_t MessageQueue::call(unsigned msg, uintptr_t wparam, intptr_t lparam) {
    std::shared_ptr<MessageHandler> handler;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->handlers.find(msg);
        if (it != state_->handlers.end()) handler = it->second;
    }
    // The shared pointer keeps the handler alive even if it replaces itself.
    return handler ? (*handler)(wparam, lparam) : 0;
}

bool MessageQueue::enqueue(const std::shared_ptr<Item>& item) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return false;
        state_->items.push_back(item);
        // Under the lock, so no wake-up is under way once shutdown() returned.
        if (wake_) wake_();
    }
    state_->queued.notify_all();
    return true;
}

intptr_t MessageQueue::send(unsigned msg, uintptr_t wparam, intptr_t lparam) {
    if (onWindowThread()) return call(msg, wparam, lparam);
    auto item = std::make_shared<Item>();
    item->msg = msg;
    item->wparam = wparam;
    item->lparam = lparam;
    item->waited = true;
    // This local copy keeps the mutex and conditions alive if the queue is destroyed while this
    // sender waits.
    std::shared_ptr<State> state = state_;
    if (!enqueue(item)) return 0;
    std::unique_lock lock(state->mutex);
    // shutdown sets done on every item still queued, so this wait ends either with the handler's
    // result or with 0.
    state->handled.wait(lock, [&] { return item->done; });
    return item->result;
}

void MessageQueue::post(unsigned msg, uintptr_t wparam, intptr_t lparam) {
    auto item = std::make_shared<Item>();
    item->msg = msg;
    item->wparam = wparam;
    item->lparam = lparam;
    enqueue(item);
}

int MessageQueue::drain() {
    int count = 0;
    for (;;) {
        std::shared_ptr<Item> item;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->items.empty()) break;
            item = state_->items.front();
            state_->items.pop_front();
        }
        // Runs without the lock, so a handler may itself send, post or setHandler on this queue.
        intptr_t result = call(item->msg, item->wparam, item->lparam);
        ++count;
        if (item->waited) {
            {
                std::lock_guard lock(state_->mutex);
                item->result = result;
                item->done = true;
            }
            state_->handled.notify_all();
        }
    }
    return count;
}

bool MessageQueue::waitForMessage(unsigned timeoutMs) {
    std::unique_lock lock(state_->mutex);
    state_->queued.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return !state_->items.empty() || state_->closed; });
    // Reports only whether items are waiting; a wake-up caused by closing the queue returns false.
    return !state_->items.empty();
}

void MessageQueue::shutdown() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        for (auto& item : state_->items) {
            item->result = 0;
            item->done = true;
        }
        state_->items.clear();
    }
    state_->handled.notify_all();
    state_->queued.notify_all();
}

}  // namespace bx
