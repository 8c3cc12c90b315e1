// Test support: a WindowLoop that handles every message on the sending
// thread and records the job messages (kind 12 with a copy of its text).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/window_loop.h"

namespace bx::link::test {

struct JobMsg {
    uintptr_t kind;
    intptr_t value;
    std::string text;  // kind 12 only
    bool operator==(const JobMsg&) const = default;
};

// Shorthands for expected messages.
inline JobMsg msg(uintptr_t kind, intptr_t value = 0) {
    return {kind, value, {}};
}
inline JobMsg text(const char* t) {
    return {12, 1, t};
}

class RecordingWindow : public WindowLoop {
  public:
    void setHandler(unsigned, MessageHandler) override {}
    intptr_t send(unsigned message, uintptr_t kind, intptr_t value) override;
    void post(unsigned message, uintptr_t kind, intptr_t value) override {
        send(message, kind, value);
    }
    void processPending() override {}
    void setTimer(int, unsigned, TimerHandler) override {}
    void killTimer(int) override {}
    bool timerActive(int) const override { return false; }
    uint64_t tickMs() const override { return 0; }
    bool onWindowThread() const override { return true; }

    std::vector<JobMsg> messages() const;
    // Only the kind-12 texts, in order.
    std::vector<std::string> texts() const;

  private:
    mutable std::mutex mutex_;
    std::vector<JobMsg> messages_;
};

}  // namespace bx::link::test
