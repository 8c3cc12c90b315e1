// Motorola S-record reader (.s19, .mot).
#pragma once

#include <string_view>

#include "codedata/code_image.h"
#include "codedata/read_error.h"

namespace bx::codedata {

// Replaces the image's blocks with the S1/S2/S3 data records of `text`
// (16-, 24- and 32-bit addresses). S0, S5, S7, S8, S9 and the other types are
// ignored; no end record is required. Every S0–S9 record's length and
// checksum are checked; one bad record refuses the file. Lines not starting
// with "S"/"s" and a digit are skipped. Returns 0, or -1 with the image's
// blocks cleared and the reason in *error.
int parseSRecords(CodeImage& image, std::string_view text, ReadError* error = nullptr);

}  // namespace bx::codedata
