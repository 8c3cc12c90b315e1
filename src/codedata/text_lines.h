// Line-by-line scanning of a code file's text, and copyUpTo.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace bx::codedata {

// At most this many characters of a line are looked at.
inline constexpr size_t kMaxLineChars = 1024;

struct TextLine {
    std::string_view text;  // without its line end, cut to kMaxLineChars
    uint32_t number = 0;    // 1-based, counting empty lines too
};

// The line's text without the UTF-8 byte order mark some editors put at the
// start of a file: left in place it would hide the first record (often the
// extended address record that places all the data after it).
inline std::string_view recordText(const TextLine& line) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (line.number == 1 && line.text.starts_with(kMark)) return line.text.substr(kMark.size());
    return line.text;
}

// Cuts a text into lines. CR LF, CR alone and LF alone each end a line;
// empty lines are skipped (but counted, so numbers match an editor's).
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool next(TextLine* line);

  private:
    std::string_view text_;
    size_t pos_ = 0;
    uint32_t number_ = 0;
};

// Cuts text that arrives in pieces (a file read a part at a time) into the
// same lines, with the same numbers, as LineReader gives for the whole text.
// A line split between two pieces is carried over (its first
// kMaxLineChars characters).
class LineSplitter {
  public:
    // Calls onLine(const TextLine&) for every line the piece completes;
    // stops and returns false as soon as onLine returns false.
    template <class OnLine>
    bool feed(std::string_view piece, OnLine&& onLine);
    // The end of the text: the last line when it has no line end.
    template <class OnLine>
    bool finish(OnLine&& onLine);

  private:
    char carry_[kMaxLineChars];
    size_t carried_ = 0;    // characters of the unfinished line kept in carry_
    bool afterCr_ = false;  // the piece before ended in CR: a leading LF belongs to it
    uint32_t number_ = 0;
};

template <class OnLine>
bool LineSplitter::feed(std::string_view piece, OnLine&& onLine) {
    const char* base = piece.data();
    const size_t size = piece.size();
    size_t pos = 0;
    if (afterCr_ && size > 0) {
        afterCr_ = false;
        if (base[0] == '\n') pos = 1;
    }
    while (pos < size) {
        size_t end = pos;
        while (end < size && base[end] != '\r' && base[end] != '\n') ++end;
        if (end == size) {
            const size_t keep = std::min(size - pos, kMaxLineChars - carried_);
            std::memcpy(carry_ + carried_, base + pos, keep);
            carried_ += keep;
            return true;
        }
        ++number_;
        std::string_view text;
        if (carried_) {
            const size_t keep = std::min(end - pos, kMaxLineChars - carried_);
            std::memcpy(carry_ + carried_, base + pos, keep);
            text = std::string_view(carry_, carried_ + keep);
            carried_ = 0;
        } else {
            text = std::string_view(base + pos, std::min(end - pos, kMaxLineChars));
        }
        pos = end + 1;
        if (base[end] == '\r') {
            if (pos < size && base[pos] == '\n')
                ++pos;
            else if (pos == size)
                afterCr_ = true;
        }
        if (!text.empty() && !onLine(TextLine{text, number_})) return false;
    }
    return true;
}

template <class OnLine>
bool LineSplitter::finish(OnLine&& onLine) {
    if (!carried_) return true;
    ++number_;
    const TextLine line{std::string_view(carry_, carried_), number_};
    carried_ = 0;
    return onLine(line);
}

// Copies the characters of `text` before the first `stop` (all of them when
// there is none), at most `capacity`; returns how many were copied. No
// terminator is written.
size_t copyUpTo(char* dest, size_t capacity, std::string_view text, char stop);

}  // namespace bx::codedata
