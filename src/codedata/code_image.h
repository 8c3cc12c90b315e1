// The code image: address-tagged runs of bytes read from one code file, or
// the combined image of all loaded files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bx::codedata {

// Limits of the code data.
inline constexpr uint32_t kMaxCodeFileBytes = 0xA00000;  // one code file (10 MiB)
inline constexpr uint32_t kMaxBlockBytes = 0x400000;     // one block out of a reader or a binary
inline constexpr uint32_t kMaxRanges = 100;              // ranges of one range list
inline constexpr uint32_t kMaxRangeSpan = 0xA00000;      // end − start of one clipping range
inline constexpr uint32_t kLoadJoinGap = 512;            // gap closed after loading a file
inline constexpr uint8_t kLoadJoinFill = 0xFF;           // byte written into those gaps

// One contiguous run of bytes starting at `start`.
struct DataBlock {
    uint32_t start = 0;
    std::vector<uint8_t> bytes;

    uint32_t length() const { return static_cast<uint32_t>(bytes.size()); }
    // One past the last byte; may be 2^32, hence 64 bits.
    uint64_t end() const { return uint64_t(start) + bytes.size(); }
};

struct CodeImage {
    std::vector<DataBlock> blocks;  // after a reader: ascending `start`
    std::string sourceName;         // path of the text file it was read from, else empty
    uint32_t total = 0;             // sum of the blocks' lengths (gaps not counted)
};

// Frees every block, empties `sourceName`, total = 0.
void clearImage(CodeImage& image);

// Recomputes and returns `total`.
uint32_t updateTotal(CodeImage& image);

// Clears the image and copies every block of `source` into it. A block over
// kMaxBlockBytes (or running out of memory) leaves the image cleared and
// returns false. `source` may be the image's own block list.
bool adoptBlocks(CodeImage& image, const std::vector<DataBlock>& source);

}  // namespace bx::codedata
