/*
 * Implements LineReader::next, which walks the whole text once from pos_, and copyUpTo.
 */
#include "codedata/text_lines.h"

#include <cstring>

namespace bx::codedata {

bool LineReader::next(TextLine* line) {
    const char* base = text_.data();
    const size_t size = text_.size();
    while (pos_ < size) {
        const size_t begin = pos_;
        size_t end = begin;
        while (end < size && base[end] != '\r' && base[end] != '\n') ++end;
        pos_ = end;
        if (pos_ < size) {
            if (base[pos_] == '\r' && pos_ + 1 < size && base[pos_ + 1] == '\n') ++pos_;
            ++pos_;
        }
        ++number_;
        // Empty lines advance number_ but are not returned.
        if (end == begin) continue;
        size_t length = end - begin;
        // Longer lines are cut, not refused; pos_ is already past the whole line.
        if (length > kMaxLineChars) length = kMaxLineChars;
        line->text = std::string_view(base + begin, length);
        line->number = number_;
        return true;
    }
    return false;
}

size_t copyUpTo(char* dest, size_t capacity, std::string_view text, char stop) {
    size_t n = text.find(stop);
    if (n == std::string_view::npos) n = text.size();
    // capacity is applied after stop. With no terminator written, the caller must use the returned
    // count.
    if (n > capacity) n = capacity;
    if (n) std::memcpy(dest, text.data(), n);
    return n;
}

}  // namespace bx::codedata
