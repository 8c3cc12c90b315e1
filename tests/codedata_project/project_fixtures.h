// Parameter blocks and composed images for the download project tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codedata/compose_image.h"

namespace bx::codedata::test {

struct Region {
    uint32_t type, start, end;
};

// A parameter block as a plug-in builds it: options section (52 bytes, limit
// 0xFFFFFFFF, baud 115200), chip section (40 + 12n) and an optional further
// section (`rest`).
std::vector<uint8_t> paramBlock(uint16_t typeId, const std::string& model,
                                const std::vector<Region>& regions,
                                const std::vector<uint8_t>& rest = {});

ComposedImage composed(const std::vector<DataBlock>& blocks, uint16_t checksum);

inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace bx::codedata::test
