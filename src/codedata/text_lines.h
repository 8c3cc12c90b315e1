// Line-by-line scanning of a code file's text, and copyUpTo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bx::codedata {

// At most this many characters of a line are looked at.
inline constexpr size_t kMaxLineChars = 1024;

struct TextLine {
    std::string_view text;  // without its line end, cut to kMaxLineChars
    uint32_t number = 0;    // 1-based, counting empty lines too
};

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

// Copies the characters of `text` before the first `stop` (all of them when
// there is none), at most `capacity`; returns how many were copied. No
// terminator is written.
size_t copyUpTo(char* dest, size_t capacity, std::string_view text, char stop);

}  // namespace bx::codedata
