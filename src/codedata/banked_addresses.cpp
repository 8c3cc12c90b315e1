#include "codedata/banked_addresses.h"

#include <algorithm>

namespace bx::codedata {

uint32_t linearAddress(uint32_t banked) {
    if (banked >= 0x4000 && banked < 0x10000) return banked | 0x30000;
    if (banked > 0x10000) return ((banked >> 2) & 0x3FFFC000) | (banked & 0x3FFF);
    return banked;
}

void mapBankedAddresses(CodeImage& image) {
    for (DataBlock& block : image.blocks) block.start = linearAddress(block.start);
    std::stable_sort(image.blocks.begin(), image.blocks.end(),
                     [](const DataBlock& a, const DataBlock& b) { return a.start < b.start; });
}

}  // namespace bx::codedata
