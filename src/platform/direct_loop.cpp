/*
 * Forwards each message straight to its handler on the calling thread, so post behaves exactly as
 * send and nothing is ever queued, deferred or timed.
 */
#include "platform/direct_loop.h"

#include "platform/clock.h"

namespace bx {

void DirectLoop::setHandler(unsigned msg, MessageHandler handler) {
    handlers_[msg] = std::move(handler);
}

intptr_t DirectLoop::send(unsigned msg, uintptr_t wparam, intptr_t lparam) {
    auto it = handlers_.find(msg);
    return it != handlers_.end() && it->second ? it->second(wparam, lparam) : 0;
}

void DirectLoop::post(unsigned msg, uintptr_t wparam, intptr_t lparam) {
    send(msg, wparam, lparam);
}

uint64_t DirectLoop::tickMs() const {
    return steadyTickMs();
}

}  // namespace bx
