// Text helpers: GBK ⇄ UTF-8 at the file and peer boundaries, and the small
// parsers the program's own text formats use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bx {

// GBK (code page 936) bytes to UTF-8. Decoding accepts everything GB18030
// does (a superset of GBK). A byte that starts no valid character becomes
// U+FFFD and decoding goes on with the next byte; a truncated character at
// the end becomes one U+FFFD. *lossy (when given) tells whether that happened.
std::string gbkToUtf8(std::string_view gbk, bool* lossy = nullptr);

// UTF-8 to GBK. A character GBK cannot hold, and each byte of invalid UTF-8,
// becomes "?" (as the Windows conversion does). *lossy tells whether that happened.
std::string utf8ToGbk(std::string_view utf8, bool* lossy = nullptr);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// A text file an operator may have edited on either system: valid UTF-8 is
// taken as it is, anything else is decoded as GBK. *wasGbk tells which, so a
// writer can keep the file's encoding.
std::string decodeTextFile(std::string_view bytes, bool* wasGbk = nullptr);

// Text from files and peers made safe to show on a terminal: control
// characters (C0, DEL, and the UTF-8 encoded C1 range) become visible
// escapes ("\x1B", "\u009B"), so they cannot move the cursor, set a title
// or hide what follows. Everything else is kept.
std::string escapeControls(std::string_view text);

// Length of the character starting at bytes[at] when the bytes are GBK (or
// GB18030): 1 for ASCII and for a byte that starts no character, 2 for a
// lead byte with a valid trail byte, 4 for a four-byte GB18030 character.
// An ASCII byte found by stepping with it is a real ASCII character, never
// the trail byte of a double-byte character.
size_t gbkCharLength(std::string_view bytes, size_t at);

// Value of a hexadecimal digit (either case), -1 for any other character.
int hexDigitValue(char c);

// hexPairsToBytes: skips blanks (space, tab), takes the next two non-blank
// characters as one byte, high digit first; a character that is not a
// hexadecimal digit counts as 0 in its place. Stops at the end of the text or
// when `capacity` bytes are stored; a lone final character is dropped.
// Returns the number of bytes stored.
int hexPairsToBytes(uint8_t* dest, int capacity, std::string_view text);

// Decimal value of the digits 0-9 in the text; every other character is
// skipped. Wraps at 32 bits. *digits (when given) receives the digit count.
uint32_t parseDecimalSkipping(std::string_view text, int* digits = nullptr);

// Hexadecimal value of the hexadecimal digits (either case) in the text;
// every other character is skipped. Wraps at 32 bits.
uint32_t parseHexSkipping(std::string_view text, int* digits = nullptr);

}  // namespace bx
