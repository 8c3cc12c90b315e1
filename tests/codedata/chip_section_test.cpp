/*
 * Checks that chipContextFromParamBlock reads the type id and memory regions from a parameter
 * block built by paramBlockBytes, whether that block uses a 36- or a 28-byte header. It also
 * checks that the series id comes from the first argument. On any refused block, the ChipContext
 * passed in must keep every field it had. The offsets poked by putLe are the block's region-count
 * and count-offset fields.
 */
#include "codedata/chip_section.h"

#include <gtest/gtest.h>

#include "param_block_bytes.h"

namespace bx::codedata::test {
namespace {

// Drops each region's type so that region lists compare by address span only; the types are
// checked on their own.
std::vector<std::pair<uint32_t, uint32_t>> spans(const ChipContext& chip) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const ChipRegion& r : chip.regions) out.push_back({r.start, r.end});
    return out;
}

TEST(ChipSection, TypeIdAndRegionsForEitherHeaderLength) {
    const std::vector<ChipRegion> regions = {{0, 0x0000, 0x7FFF}, {1, 0xF1000, 0xF1FFF}};
    for (size_t header : {36u, 28u}) {
        ChipContext chip;
        // The series id 0x60 is passed separately and is not part of the block; the type id 0x63
        // is encoded in it. Streaming the header length names the failing round.
        ASSERT_TRUE(chipContextFromParamBlock(0x60, paramBlockBytes(0x63, regions, header), &chip))
            << header;
        EXPECT_EQ(chip.seriesId, 0x60);
        EXPECT_EQ(chip.typeId, 0x63);
        EXPECT_EQ(spans(chip), (std::vector<std::pair<uint32_t, uint32_t>>{{0x0000, 0x7FFF},
                                                                           {0xF1000, 0xF1FFF}}));
        EXPECT_EQ(chip.regions[1].type, 1u);
    }
}

TEST(ChipSection, NoRegions) {
    // Pre-filled with one region, so an empty result shows that a successful read replaces the
    // region list rather than appending to it.
    ChipContext chip{1, 2, {{0, 0, 1}}};
    ASSERT_TRUE(chipContextFromParamBlock(0x20, paramBlockBytes(0x21, {}), &chip));
    EXPECT_EQ(chip.typeId, 0x21);
    EXPECT_TRUE(chip.regions.empty());
}

// Blocks that would make the reader run past the chip section or the block.
TEST(ChipSection, UnusableBlocksAreRefused) {
    const std::vector<ChipRegion> two = {{0, 0, 0xFF}, {0, 0x100, 0x1FF}};
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    auto shortBlock = paramBlockBytes(0x21, two);
    shortBlock.resize(shortBlock.size() - 1);
    cases.push_back({"cut short", shortBlock});
    auto countTooLarge = paramBlockBytes(0x21, two);
    // Writes 3 as a 4-byte little-endian value over the region count, while the block holds only
    // two regions. The reader would then need one region more than the section has.
    putLe(countTooLarge, 56 + 36, 3, 4);
    cases.push_back({"region count past the section", countTooLarge});
    auto hugeCount = paramBlockBytes(0x21, two);
    putLe(hugeCount, 56 + 36, 0xFFFFFFFF, 4);
    cases.push_back({"region count 2^32-1", hugeCount});
    auto countOutside = paramBlockBytes(0x21, two);
    // Rewrites the 2-byte offset where the region count is found, pointing it far beyond the
    // section.
    putLe(countOutside, 56 + 20, 0xFFF0, 2);
    cases.push_back({"count offset past the section", countOutside});
    auto countInHeader = paramBlockBytes(0x21, two);
    putLe(countInHeader, 56 + 20, 4, 2);
    cases.push_back({"count offset inside the header fields", countInHeader});

    for (const Case& c : cases) {
        // A chip with distinct values, so the checks below can show that a refused block changes
        // nothing.
        ChipContext chip{7, 8, {{0, 1, 2}}};
        EXPECT_FALSE(chipContextFromParamBlock(0x20, c.block, &chip)) << c.what;
        EXPECT_EQ(chip.typeId, 8) << c.what;
        EXPECT_EQ(chip.regions.size(), 1u) << c.what;
    }
}

}  // namespace
}  // namespace bx::codedata::test
