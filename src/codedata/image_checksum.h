// The combined image's 16-bit checksum, shown on the info line and carried
// by the download project.
#pragma once

#include <cstdint>

#include "codedata/code_image.h"

namespace bx::codedata {

// Series whose chips take the shift-and-XOR sum instead of the negated sum.
inline constexpr uint16_t kShiftSumSeries = 0x60;

// s = 0; per byte b: s = (s >> 1) ^ (0x1B00 when the bit shifted out was 1) ^ b.
uint16_t shiftXorChecksum(const CodeImage& image);

// Low 16 bits of the negated 32-bit sum of all bytes.
uint16_t negatedSumChecksum(const CodeImage& image);

// The checksum for a chip of this series id: kShiftSumSeries → the
// shift-and-XOR sum, any other → the negated sum. Blocks in list order,
// gaps not included.
uint16_t imageChecksum(const CodeImage& image, uint16_t seriesId);

}  // namespace bx::codedata
