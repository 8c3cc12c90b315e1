/*
 * Records the job messages sent to a fake window loop under one mutex, so a worker thread and the
 * test can use it at once; post forwards straight to send, and messages and texts hand back copies
 * taken under the same lock.
 */
#include "recording_window.h"

namespace bx::link::test {

intptr_t RecordingWindow::send(unsigned message, uintptr_t kind, intptr_t value) {
    // Every other message is answered with 0 and not recorded.
    if (message != MsgJob) return 0;
    std::lock_guard lock(mutex_);
    // For kind 12, value points to a zero-terminated text that may not outlive the call, so its
    // contents are copied now; a null pointer is stored as an empty text with value 0.
    if (kind == 12) {
        // Texts are compared by content; the value only says one was given.
        const char* t = reinterpret_cast<const char*>(value);
        messages_.push_back({kind, t ? 1 : 0, t ? t : ""});
    } else {
        messages_.push_back({kind, value, {}});
    }
    return 0;
}

std::vector<JobMsg> RecordingWindow::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> RecordingWindow::texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const JobMsg& m : messages_)
        if (m.kind == 12) out.push_back(m.text);
    return out;
}

}  // namespace bx::link::test
