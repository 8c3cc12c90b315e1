// What the combined image needs to know about the chosen chip, read from the
// chip section of its parameter block.
#pragma once

#include <cstdint>
#include <span>

#include "codedata/compose_image.h"

namespace bx::codedata {

// Chip section offsets read here (little-endian).
inline constexpr size_t kChipSectionTypeId = 2;        // u16
inline constexpr size_t kChipSectionCountOffset = 20;  // u16: where the u32 region count stands
inline constexpr size_t kChipSectionRegionBytes = 12;  // u32 type, u32 start, u32 end

// Fills *out with `seriesId` (the chip record's: picks the checksum), the
// chip section's type id and its regions in order. False, *out untouched,
// when the block holds no whole chip section or its region list runs past
// the section.
bool chipContextFromParamBlock(uint16_t seriesId, std::span<const uint8_t> paramBlock,
                               ChipContext* out);

}  // namespace bx::codedata
