/*
 * Converts text between GBK (decoded as GB18030) and UTF-8 through iconv, checks UTF-8 strictly,
 * and provides the small hex and decimal parsers the text formats use. Both conversions return
 * pure ASCII unchanged without opening a converter. Otherwise they share one convert loop that
 * drains iconv through a fixed buffer and, at each rejected byte, appends a replacement and
 * resumes past it. utf8SequenceLength is the single UTF-8 decoder, used by isValidUtf8 and by
 * utf8ToGbk to size a skip.
 */
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>

namespace bx {

namespace {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Length of the valid UTF-8 sequence at s[i], 0 when it is not one.
size_t utf8SequenceLength(std::string_view s, size_t i) {
    // Reads bytes as unsigned so the range tests hold whatever the signedness of char.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    // Lead bytes 0xC0 and 0xC1 fall to the else branch because they could only start an overlong
    // two-byte form; 0xF5 and above would exceed U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, not a shorter character.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    // Rejects overlong three- and four-byte forms and values past U+10FFFF: E0 80 80 decodes to 0,
    // below 0x800, so it returns 0.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    // Surrogate halves are not characters: ED A0 80 decodes to 0xD800 and is rejected.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return n;
}

// Converts with iconv; on a byte it cannot take, appends `replacement`, skips
// `skip(pos)` input bytes and goes on.
template <typename Skip>
std::string convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement, Skip skip, bool* lossy) {
    if (lossy) *lossy = false;
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter at all: keep ASCII, replace the rest.
        for (unsigned char c : in)
            out += c < 0x80 ? std::string(1, char(c)) : std::string(replacement);
        if (lossy) *lossy = !isAscii(in);
        return out;
    }
    out.reserve(in.size() * 3 / 2 + 8);
    char buffer[4096];
    size_t pos = 0;
    while (pos < in.size()) {
        char* src = const_cast<char*>(in.data() + pos);
        size_t srcLeft = in.size() - pos;
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // errno is saved before the append, which may change it.
        const int err = errno;
        out.append(buffer, size_t(dst - buffer));
        // Recomputed from srcLeft so the bytes iconv consumed before stopping are not converted
        // again.
        pos = in.size() - srcLeft;
        if (r != size_t(-1)) break;
        // Output buffer full: it was flushed above, so the loop simply continues from the new pos.
        if (err == E2BIG) continue;
        // EILSEQ (invalid or unrepresentable) or EINVAL (truncated at the end).
        if (lossy) *lossy = true;
        out += replacement;
        // EINVAL means the remaining bytes are one incomplete character, so a single replacement
        // consumes all of them; both callers' skip returns at least 1, so the loop always
        // advances.
        pos += err == EINVAL ? srcLeft : skip(pos);
        // Resets the shift state so conversion restarts cleanly after the skipped bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk, bool* lossy) {
    if (isAscii(gbk)) {
        if (lossy) *lossy = false;
        return std::string(gbk);
    }
    // A rejected byte skips only itself, so a bad lead byte followed by ASCII keeps the ASCII
    // character.
    return convert(
        "UTF-8", "GB18030", gbk, "\xEF\xBF\xBD", [](size_t) { return size_t(1); }, lossy);
}

std::string utf8ToGbk(std::string_view utf8, bool* lossy) {
    if (isAscii(utf8)) {
        if (lossy) *lossy = false;
        return std::string(utf8);
    }
    // Skip a whole character when it is valid UTF-8 GBK cannot hold, one
    // byte when the UTF-8 itself is broken.
    auto skip = [utf8](size_t pos) {
        size_t n = utf8SequenceLength(utf8, pos);
        return n ? n : size_t(1);
    };
    return convert("GBK", "UTF-8", utf8, "?", skip, lossy);
}

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8SequenceLength(text, i);
        if (!n) return false;
        i += n;
    }
    return true;
}

std::string decodeTextFile(std::string_view bytes, bool* wasGbk) {
    // Pure ASCII is valid UTF-8, so it is reported as not GBK.
    const bool utf8 = isValidUtf8(bytes);
    if (wasGbk) *wasGbk = !utf8;
    return utf8 ? std::string(bytes) : gbkToUtf8(bytes);
}

size_t gbkCharLength(std::string_view bytes, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x81 || lead == 0xFF || at + 1 >= bytes.size()) return 1;
    const unsigned char second = byte(at + 1);
    // A digit second byte marks the GB18030 four-byte form: 81 30 81 30 gives 4. If the form is
    // incomplete, the result is 1, and the digit is then stepped on as ASCII.
    if (second >= 0x30 && second <= 0x39) {
        if (at + 3 < bytes.size() && byte(at + 2) >= 0x81 && byte(at + 2) <= 0xFE &&
            byte(at + 3) >= 0x30 && byte(at + 3) <= 0x39)
            return 4;
        return 1;
    }
    // 0x7F and 0xFF are not trail bytes, so such a pair splits into single bytes.
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) return 2;
    return 1;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int hexPairsToBytes(uint8_t* dest, int capacity, std::string_view text) {
    int count = 0;
    int digits = 0;
    unsigned value = 0;
    for (char c : text) {
        // The capacity test comes first, so nothing is written past dest. "1 2 3" stores 0x12,
        // then drops the lone 3 and returns 1.
        if (count >= capacity) break;
        if (c == ' ' || c == '\t') continue;
        const int v = hexDigitValue(c);
        // A non-hex character still fills a nibble: "G5" gives 0x05.
        value = value << 4 | unsigned(v < 0 ? 0 : v);
        if (++digits == 2) {
            dest[count++] = uint8_t(value);
            digits = 0;
            value = 0;
        }
    }
    return count;
}

uint32_t parseDecimalSkipping(std::string_view text, int* digits) {
    uint32_t value = 0;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        value = value * 10u + uint32_t(c - '0');
        ++n;
    }
    if (digits) *digits = n;
    return value;
}

uint32_t parseHexSkipping(std::string_view text, int* digits) {
    uint32_t value = 0;
    int n = 0;
    for (char c : text) {
        const int v = hexDigitValue(c);
        if (v < 0) continue;
        // Digits past eight shift the oldest out: "123456789" gives 0x23456789.
        value = value << 4 | uint32_t(v);
        ++n;
    }
    if (digits) *digits = n;
    return value;
}

std::string escapeControls(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = uint8_t(text[i]);
        // C0 controls and DEL become \xHH, so ESC becomes "\x1B".
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (c == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) >= 0x80 &&
                   uint8_t(text[i + 1]) <= 0x9F) {
            const uint8_t c1 = uint8_t(text[++i]);
            out += "\\u00";
            out += kHex[c1 >> 4];
            out += kHex[c1 & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

}  // namespace bx
