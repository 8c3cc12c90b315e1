// Hexadecimal pairs of one record line to bytes, for the readers' inner loop.
#pragma once

#include <cstdint>
#include <string_view>

namespace bx::codedata {

// Returned by recordHexToBytes for a character that is neither a
// hexadecimal digit nor a blank.
inline constexpr int kRecordBadCharacter = -1;

// Blanks (space, tab) are skipped, two further characters make one byte, a
// lone final digit is dropped, at most `capacity` bytes are stored; returns
// their count. Any other character among the digits (up to where capacity
// is reached) refuses the record: kRecordBadCharacter, with the character in
// *bad. Table-driven and inlined: it runs for every line of files up to
// 10 MiB.
inline int recordHexToBytes(uint8_t* dest, int capacity, std::string_view text, char* bad) {
    // Digit values; 0x10 marks a blank, 0x20 any other character.
    static constexpr auto kTable = [] {
        struct Table {
            uint8_t value[256] = {};
        } t;
        for (int c = 0; c < 256; ++c) t.value[c] = 0x20;
        for (int c = '0'; c <= '9'; ++c) t.value[c] = uint8_t(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) t.value[c] = uint8_t(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c) t.value[c] = uint8_t(c - 'A' + 10);
        t.value[uint8_t(' ')] = 0x10;
        t.value[uint8_t('\t')] = 0x10;
        return t;
    }();
    int count = 0;
    unsigned high = 0;
    bool haveHigh = false;
    for (const char c : text) {
        if (count >= capacity) break;
        const unsigned v = kTable.value[uint8_t(c)];
        if (v == 0x10) continue;
        if (v == 0x20) {
            *bad = c;
            return kRecordBadCharacter;
        }
        if (!haveHigh) {
            high = v;
            haveHigh = true;
        } else {
            dest[count++] = uint8_t(high << 4 | v);
            haveHigh = false;
        }
    }
    return count;
}

}  // namespace bx::codedata
