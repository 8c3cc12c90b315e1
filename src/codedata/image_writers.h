// Saving a code image as Intel HEX, S-records or a raw binary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codedata/code_image.h"

namespace bx::codedata {

// Longest raw binary written: blocks far apart would otherwise make a file
// of gigabytes of fill bytes.
inline constexpr uint64_t kMaxBinarySpan = 0x10000000;

enum ImageFileFormat : int {
    FormatUnknown = 0,
    FormatIntelHex = 1,  // .hex, .hxf, .hxb
    FormatSRecord = 2,   // .s19, .mot
    FormatBinary = 3,    // .bin
};

// The format an output path's extension asks for (either case).
int imageFormatForPath(std::string_view path);

// Intel HEX text: 16 data bytes per record, an extended linear address
// record (04) whenever the upper 16 address bits change, records never
// crossing a 64 KiB boundary, the end record last; lines end in CR LF.
// Blocks are written in list order.
std::string formatIntelHex(const CodeImage& image);

// S-record text: S0 header, then S1, S2 or S3 data records (the smallest
// address width that holds every address), 16 data bytes each, and the
// matching S9/S8/S7 end record; lines end in CR LF.
std::string formatSRecords(const CodeImage& image);

enum WriteStatus : int {
    WriteOk = 0,
    WriteUnknownFormat = 1,
    WriteFailed = 2,  // cannot create, write or replace the file
    WriteOutOfMemory = 3,
    WriteBinaryTooLong = 4,  // raw binary would span more than kMaxBinarySpan bytes
};

// Writes the image in the format its extension asks for, replacing the file
// whole (a failure leaves an existing file untouched). A raw binary runs from
// the lowest address to the end of the highest block, gaps filled with
// `fill`; where blocks overlap the earlier one in the list wins. An empty
// image gives an empty binary.
int writeImageFile(const CodeImage& image, const std::string& path, uint8_t fill);

}  // namespace bx::codedata
