// Intel HEX reader (.hex, .hxf, .hxb and any extension other than the
// S-record ones).
#pragma once

#include <string_view>

#include "codedata/code_image.h"
#include "codedata/read_error.h"
#include "codedata/record_pieces.h"
#include "codedata/text_lines.h"

namespace bx::codedata {

// Reading one Intel HEX text line by line.
struct IntelHexReader {
    RecordPieces pieces;
    uint32_t base = 0;  // from the last extended address record
    bool ended = false;
};

enum LineResult : int { LineRead = 0, LineEndOfData = 1, LineRefused = -1 };

// One line. Lines not starting with ":" or holding no hexadecimal pair are
// skipped. Every record's length, characters and checksum are checked.
// Types: 00 data, 01 end of file (LineEndOfData: no further line is read),
// 02 extended segment address, 04 extended linear address; 03, 05 and
// unknown types change nothing. LineRefused fills *why.
int readIntelHexLine(IntelHexReader& reader, const TextLine& line, ReadError* why);

// After the last line: the blocks of the data records (see assembleBlocks),
// or -1 with the image's blocks cleared and the reason in *error
// (ReadNoEndRecord when no end record was read).
int finishIntelHex(IntelHexReader& reader, CodeImage& image, ReadError* error);

// Replaces the image's blocks with the data records of a whole text.
// Returns 0, or -1 with the image's blocks cleared and the reason in *error.
int parseIntelHex(CodeImage& image, std::string_view text, ReadError* error = nullptr);

}  // namespace bx::codedata
