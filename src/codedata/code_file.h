// Loading one code file into a code image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codedata/code_image.h"
#include "codedata/read_error.h"

namespace bx::codedata {

// The text after the last "." of the path's file name ("" when none).
std::string_view fileExtension(std::string_view path);

// True for extensions read as S-records ("s19", "mot", either case).
bool isSRecordExtension(std::string_view extension);
// True for "bin" in either case: raw binary, placed at an address the operator gives.
bool isRawBinaryExtension(std::string_view extension);

// Clears the image, reads the whole file (at most kMaxCodeFileBytes) and
// parses it: .s19/.mot as S-records, every other extension as Intel HEX.
// On success sets `sourceName` = path and `total`; on failure leaves the
// image empty and fills *error.
bool readCodeFile(CodeImage& image, const std::string& path, ReadError* error = nullptr);

// Reads a raw binary file into one block starting at `start`. An empty file
// gives an empty image. Fails (image empty) with ReadCannotOpen, with
// ReadBlockTooLarge for a file over kMaxBlockBytes, and with
// ReadPastAddressSpace when the data would run past address 0xFFFFFFFF.
bool loadRawBinary(CodeImage& image, const std::string& path, uint32_t start,
                   ReadError* error = nullptr);

}  // namespace bx::codedata
