/*
 * Builds byte-exact fixtures for the download project tests. paramBlock lays out a 4-byte
 * little-endian body length, then a 52-byte options section, a chip section of 40 + 12 bytes per
 * region, and any trailing bytes. composed wraps a list of blocks and a checksum into a
 * ComposedImage.
 */
#include "project_fixtures.h"

#include <cstring>

namespace bx::codedata::test {

namespace {

// Both writers store little-endian, low byte first; le16 and le32 in the header read the values
// back.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> paramBlock(uint16_t typeId, const std::string& model,
                                const std::vector<Region>& regions,
                                const std::vector<uint8_t>& rest) {
    // With one region, chip is 52 and body is 52 + 52 + 0 = 104, so the vector is 108 bytes. Every
    // byte not written below stays zero.
    const size_t chip = 40 + 12 * regions.size();
    const size_t body = 52 + chip + rest.size();
    std::vector<uint8_t> b(4 + body, 0);
    put32(b, 0, uint32_t(body));
    put16(b, 4, 52);
    b[4 + 3] = 1;                  // end action
    b[4 + 6] = 1;                  // supply voltage
    put32(b, 4 + 8, 115200);       // baud rate
    put32(b, 4 + 12, 0xFFFFFFFF);  // limit
    // The chip section starts after the 4 length bytes and the 52-byte options section.
    const size_t c = 56;
    put16(b, c, uint16_t(chip));
    put16(b, c + 2, typeId);
    // At most 15 model bytes are copied into a 16-byte field, so the field always ends in a zero
    // byte.
    std::memcpy(&b[c + 4], model.data(), std::min<size_t>(model.size(), 15));
    put16(b, c + 20, 36);
    put16(b, c + 22, uint16_t(regions.size()));
    put16(b, c + 24, 64);
    put16(b, c + 26, 1024);
    put32(b, c + 36, uint32_t(regions.size()));
    for (size_t k = 0; k < regions.size(); ++k) {
        put32(b, c + 40 + 12 * k, regions[k].type);
        put32(b, c + 44 + 12 * k, regions[k].start);
        put32(b, c + 48 + 12 * k, regions[k].end);
    }
    // Trailing bytes go straight after the chip section, at 56 + chip.
    if (!rest.empty()) std::memcpy(&b[c + chip], rest.data(), rest.size());
    return b;
}

ComposedImage composed(const std::vector<DataBlock>& blocks, uint16_t checksum) {
    ComposedImage c;
    c.image.blocks = blocks;
    // Called after the blocks are assigned so the image total is computed from them.
    updateTotal(c.image);
    c.checksum = checksum;
    return c;
}

}  // namespace bx::codedata::test
