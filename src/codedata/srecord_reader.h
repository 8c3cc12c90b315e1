// Motorola S-record reader (.s19, .mot).
#pragma once

#include <string_view>

#include "codedata/code_image.h"
#include "codedata/read_error.h"
#include "codedata/record_pieces.h"
#include "codedata/text_lines.h"

namespace bx::codedata {

// Reading one S-record text line by line.
struct SRecordReader {
    RecordPieces pieces;
};

// One line: keeps the S1/S2/S3 data records (16-, 24- and 32-bit
// addresses); S0, S5, S7, S8, S9 and the other types are ignored and no end
// record is required. Every S0–S9 record's length, characters and checksum
// are checked. Lines not starting with "S"/"s" and a digit are skipped.
// Returns 0, or -1 with the reason in *why.
int readSRecordLine(SRecordReader& reader, const TextLine& line, ReadError* why);

// After the last line: the blocks of the data records (see assembleBlocks).
int finishSRecords(SRecordReader& reader, CodeImage& image, ReadError* error);

// Replaces the image's blocks with the data records of a whole text.
// Returns 0, or -1 with the image's blocks cleared and the reason in *error.
int parseSRecords(CodeImage& image, std::string_view text, ReadError* error = nullptr);

}  // namespace bx::codedata
