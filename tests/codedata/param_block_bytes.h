// A parameter block as the family plug-ins build it, with only what the
// combined image reads filled in: the chip section's type id and regions.
#pragma once

#include <cstdint>
#include <vector>

#include "codedata/range_list.h"

namespace bx::codedata::test {

inline void putLe(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

// u32 body length, the 52-byte options section, then the chip section with
// a header of `header` bytes (36, or 28 for R8C), the region count and the
// regions.
inline std::vector<uint8_t> paramBlockBytes(uint16_t typeId, const std::vector<ChipRegion>& regions,
                                            size_t header = 36) {
    const size_t options = 52;
    const size_t chip = header + 4 + 12 * regions.size();
    std::vector<uint8_t> block(4 + options + chip, 0);
    putLe(block, 0, uint32_t(options + chip), 4);
    putLe(block, 4, uint32_t(options), 2);
    const size_t c = 4 + options;
    putLe(block, c, uint32_t(chip), 2);
    putLe(block, c + 2, typeId, 2);
    putLe(block, c + 20, uint32_t(header), 2);
    putLe(block, c + 22, uint32_t(regions.size()), 2);
    putLe(block, c + header, uint32_t(regions.size()), 4);
    size_t at = c + header + 4;
    for (const ChipRegion& r : regions) {
        putLe(block, at, r.type, 4);
        putLe(block, at + 4, r.start, 4);
        putLe(block, at + 8, r.end, 4);
        at += 12;
    }
    return block;
}

}  // namespace bx::codedata::test
