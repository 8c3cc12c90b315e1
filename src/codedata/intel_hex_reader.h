// Intel HEX reader (.hex, .hxf, .hxb and any extension other than the
// S-record ones).
#pragma once

#include <string_view>

#include "codedata/code_image.h"
#include "codedata/read_error.h"

namespace bx::codedata {

// Replaces the image's blocks with the data records of `text`. Lines not
// starting with ":" or holding no hexadecimal pair are skipped. Every
// record's length and checksum are checked; one bad record refuses the file.
// Types: 00 data, 01 end of file (lines after it are not read), 02 extended
// segment address, 04 extended linear address; 03, 05 and unknown types
// change nothing. Returns 0, or -1 with the image's blocks cleared and the
// reason in *error (ReadNoEndRecord when the text has no end record).
int parseIntelHex(CodeImage& image, std::string_view text, ReadError* error = nullptr);

}  // namespace bx::codedata
