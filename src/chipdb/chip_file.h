// The layout of a database file: where its records "[...]" stand and the
// text between them, as byte ranges of the file's own bytes. Each piece reads
// in its own encoding (UTF-8 when it is valid UTF-8, else GBK), so a file an
// operator extended in another editor keeps both kinds of text intact, and a
// rewrite can put every piece back byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bx::chipdb {

// How a piece of the file (or, for a list, most of the file) is encoded.
// Plain ASCII counts as GBK, the format's own encoding.
enum class FileEncoding : uint8_t { Gbk, Utf8 };

struct ChipFilePiece {
    size_t offset = 0;
    size_t length = 0;    // bytes; a record's include its "[" and, when closed, its "]"
    bool record = false;  // false: text between records (comments, blank lines)
    FileEncoding encoding = FileEncoding::Gbk;
    int line = 1;                   // 1-based line of the piece's first byte
    const char* problem = nullptr;  // record only: why it cannot load whatever it holds
};

// Splits the bytes into records and the text between them; the pieces cover
// every byte, in file order. A record runs from "[" to the first "]" after
// it. A record is cut short, and marked with a problem, when a "[" starts a
// line before its "]" (its "]" is missing: the next record starts there),
// when no "]" follows at all, and when it is longer than 1023 characters (a
// "[" inside it then starts the next piece).
std::vector<ChipFilePiece> splitChipFile(std::string_view bytes);

// A piece's text as UTF-8. False for GBK bytes that are not GBK text.
bool decodeChipPiece(std::string_view pieceBytes, FileEncoding encoding, std::string* utf8);

// The encoding most pieces holding non-ASCII text have (GBK on a tie).
FileEncoding majorityEncoding(std::string_view bytes, const std::vector<ChipFilePiece>& pieces);

}  // namespace bx::chipdb
