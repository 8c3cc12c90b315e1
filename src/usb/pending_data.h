// Data a device sent that no read has taken yet: the rest of a message that
// was longer than the read asked for, and messages that arrived while the
// record waited for something else (an identification reply). Reads take from
// here first, so no byte the device sent is lost; a read never returns bytes
// of two messages at once, as a USB transfer never does.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace bx::usb {

class PendingData {
  public:
    bool empty() const { return messages_.empty(); }
    void clear() {
        messages_.clear();
        offset_ = 0;
    }
    void push(const uint8_t* data, size_t length) {
        if (length > 0) messages_.emplace_back(data, data + length);
    }
    // Copies up to length bytes of the oldest message; the message is dropped
    // once it has been taken completely.
    int take(uint8_t* out, int length) {
        if (messages_.empty() || length <= 0) return 0;
        const std::vector<uint8_t>& front = messages_.front();
        size_t n = front.size() - offset_;
        if (n > size_t(length)) n = size_t(length);
        std::memcpy(out, front.data() + offset_, n);
        offset_ += n;
        if (offset_ == front.size()) {
            messages_.pop_front();
            offset_ = 0;
        }
        return int(n);
    }

  private:
    std::deque<std::vector<uint8_t>> messages_;
    size_t offset_ = 0;
};

}  // namespace bx::usb
