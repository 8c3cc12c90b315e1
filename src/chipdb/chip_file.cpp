#include "chipdb/chip_file.h"

#include <algorithm>

#include "chipdb/chip_record.h"
#include "platform/text.h"

namespace bx::chipdb {

namespace {

constexpr size_t npos = std::string_view::npos;

bool hasNonAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Steps through the bytes one character at a time in the given encoding and
// returns the first position where `stop` holds (npos when none). In valid
// UTF-8 an ASCII byte is always a character of its own; in GBK a "[" or "]"
// byte may be the second half of a double-byte character.
template <class Stop>
size_t scan(std::string_view bytes, size_t from, FileEncoding encoding, Stop stop) {
    for (size_t at = from; at < bytes.size();) {
        if (stop(at)) return at;
        at += encoding == FileEncoding::Utf8 ? 1 : gbkCharLength(bytes, at);
    }
    return npos;
}

// The record's end as the reader sees it: its "]", or a "[" starting a line
// (the record before lacks its "]").
size_t recordStop(std::string_view bytes, size_t from, FileEncoding encoding) {
    return scan(bytes, from, encoding, [bytes](size_t at) {
        return bytes[at] == ']' ||
               (bytes[at] == '[' && (bytes[at - 1] == '\n' || bytes[at - 1] == '\r'));
    });
}

// Characters as the format counts them: two for every non-ASCII character.
size_t countedSize(std::string_view bytes, FileEncoding encoding) {
    if (encoding == FileEncoding::Utf8) return legacyTextSize(bytes.data(), bytes.size());
    size_t n = 0;
    for (size_t at = 0; at < bytes.size();) {
        const size_t len = gbkCharLength(bytes, at);
        n += len == 1 ? 1 : 2;
        at += len;
    }
    return n;
}

}  // namespace

std::vector<ChipFilePiece> splitChipFile(std::string_view bytes) {
    std::vector<ChipFilePiece> pieces;
    int line = 1;
    size_t counted = 0;  // lines are counted up to here
    auto push = [&](size_t from, size_t to, bool record, FileEncoding encoding,
                    const char* problem) {
        line += static_cast<int>(std::count(bytes.begin() + counted, bytes.begin() + from, '\n'));
        counted = from;
        pieces.push_back({from, to - from, record, encoding, line, problem});
    };
    auto validUtf8 = [bytes](size_t from, size_t to) {
        return isValidUtf8(bytes.substr(from, (to == npos ? bytes.size() : to) - from));
    };

    size_t pos = 0;
    while (pos < bytes.size()) {
        // Text up to the next "[".
        FileEncoding encoding = FileEncoding::Utf8;
        size_t open = bytes.find('[', pos);
        if (!validUtf8(pos, open)) {
            encoding = FileEncoding::Gbk;
            open = scan(bytes, pos, encoding, [bytes](size_t at) { return bytes[at] == '['; });
        }
        const size_t textEnd = open == npos ? bytes.size() : open;
        if (textEnd > pos)
            push(pos, textEnd, false,
                 hasNonAscii(bytes.substr(pos, textEnd - pos)) ? encoding : FileEncoding::Gbk,
                 nullptr);
        if (open == npos) break;

        // The record from "[": UTF-8 when its text is valid UTF-8, else GBK.
        encoding = FileEncoding::Utf8;
        size_t stop = recordStop(bytes, open + 1, encoding);
        if (!validUtf8(open + 1, stop)) {
            encoding = FileEncoding::Gbk;
            stop = recordStop(bytes, open + 1, encoding);
        }
        const size_t end = stop == npos ? bytes.size() : stop;
        if (!hasNonAscii(bytes.substr(open, end - open))) encoding = FileEncoding::Gbk;
        if (stop == npos) {
            push(open, end, true, encoding, "no ']' closes the record");
            break;
        }
        if (bytes[stop] == '[') {
            push(open, stop, true, encoding, "no ']' closes the record before the next '['");
            pos = stop;
            continue;
        }
        if (countedSize(bytes.substr(open, stop - open), encoding) > kChipRecordTextMax) {
            // Perhaps its "]" is missing and a later record's closes it:
            // the next "[" then starts a piece of its own.
            const size_t inner = scan(bytes.substr(0, stop), open + 1, encoding,
                                      [bytes](size_t at) { return bytes[at] == '['; });
            const size_t cut = inner == npos ? stop + 1 : inner;
            push(open, cut, true, encoding,
                 inner == npos ? "record longer than 1023 characters"
                               : "record longer than 1023 characters (is its ']' missing?)");
            pos = cut;
            continue;
        }
        push(open, stop + 1, true, encoding, nullptr);
        pos = stop + 1;
    }
    return pieces;
}

bool decodeChipPiece(std::string_view pieceBytes, FileEncoding encoding, std::string* utf8) {
    if (encoding == FileEncoding::Utf8) {
        *utf8 = std::string(pieceBytes);
        return true;
    }
    bool lossy = false;
    *utf8 = gbkToUtf8(pieceBytes, &lossy);
    return !lossy;
}

FileEncoding majorityEncoding(std::string_view bytes, const std::vector<ChipFilePiece>& pieces) {
    size_t utf8 = 0, gbk = 0;
    for (const ChipFilePiece& p : pieces) {
        if (!hasNonAscii(bytes.substr(p.offset, p.length))) continue;
        ++(p.encoding == FileEncoding::Utf8 ? utf8 : gbk);
    }
    return utf8 > gbk ? FileEncoding::Utf8 : FileEncoding::Gbk;
}

}  // namespace bx::chipdb
