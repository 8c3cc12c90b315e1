/*
 * Turns banked addresses into linear ones and moves an image's bytes to match. mapBankedAddresses
 * walks each block and cuts it at every point nextMappingBoundary reports, so linearAddress rises
 * by one per byte inside each piece. It maps each piece's start, merges all pieces through
 * mergeBlockLists and recomputes the total.
 */
#include "codedata/banked_addresses.h"

#include <algorithm>

#include "codedata/overlay_image.h"

namespace bx::codedata {

namespace {

// The first address after `banked` from which linearAddress may no longer
// run on by one per byte.
uint64_t nextMappingBoundary(uint32_t banked) {
    if (banked < 0x4000) return 0x4000;
    if (banked < 0x10000) return 0x10000;
    if (banked == 0x10000) return 0x10001;
    // Pages above 0x10000 end at the next 16 KiB step: 0x28000 gives (0x2BFFF) + 1 = 0x2C000.
    return (uint64_t(banked) | 0x3FFF) + 1;
}

}  // namespace

uint32_t linearAddress(uint32_t banked) {
    if (banked >= 0x4000 && banked < 0x10000) return banked | 0x30000;
    // Example: 0x38000 >> 2 = 0xE000, masked to 0xC000, offset 0 → 0xC000, which is page 3 ×
    // 0x4000.
    if (banked > 0x10000) return ((banked >> 2) & 0x3FFFC000) | (banked & 0x3FFF);
    return banked;
}

void mapBankedAddresses(CodeImage& image) {
    std::vector<DataBlock> pieces;
    for (const DataBlock& block : image.blocks) {
        uint64_t address = block.start;
        while (address < block.end()) {
            const uint64_t end = std::min(nextMappingBoundary(uint32_t(address)), block.end());
            const auto first = block.bytes.begin() + std::ptrdiff_t(address - block.start);
            pieces.push_back({linearAddress(uint32_t(address)),
                              std::vector<uint8_t>(first, first + std::ptrdiff_t(end - address))});
            address = end;
        }
    }
    image.blocks = mergeBlockLists({&pieces});
    updateTotal(image);
}

}  // namespace bx::codedata
