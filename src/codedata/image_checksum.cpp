/*
 * Computes the 16-bit checksum of an image's bytes, walking blocks in list order and choosing the
 * formula by the chip series id.
 */
#include "codedata/image_checksum.h"

namespace bx::codedata {

uint16_t shiftXorChecksum(const CodeImage& image) {
    uint16_t s = 0;
    for (const DataBlock& block : image.blocks)
        for (uint8_t b : block.bytes) s = uint16_t((s >> 1) ^ ((s & 1) ? 0x1B00 : 0) ^ b);
    return s;
}

uint16_t negatedSumChecksum(const CodeImage& image) {
    uint32_t sum = 0;
    for (const DataBlock& block : image.blocks)
        for (uint8_t b : block.bytes) sum += b;
    // The subtraction wraps in 32 bits: a sum of 0x102 gives 0xFEFE.
    return uint16_t(0u - sum);
}

uint16_t imageChecksum(const CodeImage& image, uint16_t seriesId) {
    return seriesId == kShiftSumSeries ? shiftXorChecksum(image) : negatedSumChecksum(image);
}

}  // namespace bx::codedata
