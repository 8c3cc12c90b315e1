// Joining, clipping, overlaying, banked mapping and checksums of images.
#include <gtest/gtest.h>

#include "codedata/banked_addresses.h"
#include "codedata/image_checksum.h"
#include "codedata/join_blocks.h"
#include "codedata/overlay_image.h"
#include "codedata/range_list.h"
#include "record_text.h"

namespace bx::codedata::test {
namespace {

Bytes filled(size_t n, uint8_t value) {
    return Bytes(n, value);
}

// Appends the parts in order into one byte vector, so a case can spell an expected block as data,
// fill and data.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// --- joinNearBlocks -------------------------------------------------------

struct JoinCase {
    const char* name;
    std::vector<Block> before;
    // The largest number of missing bytes between one block's end and the next block's start that
    // is still bridged; the limit is inclusive.
    uint32_t maxGap;
    // Blocks expected after joining, in the order blocksOf reports them.
    std::vector<Block> after;
};

class JoinCases : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinCases, JoinExactlyTheNearNeighbours) {
    const JoinCase& c = GetParam();
    CodeImage image = imageOf(c.before);
    // joinNearBlocks returns 0 on success here; every expected block shows 0xFF as the byte
    // written into each bridged gap.
    ASSERT_EQ(joinNearBlocks(image, c.maxGap, 0xFF), 0);
    EXPECT_EQ(blocksOf(image), c.after);
    uint32_t total = 0;
    // The running total must equal the summed lengths of the expected blocks, so fill bytes count
    // towards it.
    for (const Block& b : c.after) total += uint32_t(b.bytes.size());
    EXPECT_EQ(image.total, total);
}

// In GapOfExactlyMaxJoins the first block ends at 0x0001 and the next starts at 0x0201, a gap of
// 0x200 = 512, so they join with 512 fill bytes. At 0x0202 the gap is 513 and the blocks stay
// apart. In RunOfThree the gaps are 2 and 1, both within 2, while 0x100 is far off. Overlapping
// blocks never join, and a block ending at the top of the 32-bit space must not wrap round to join
// one at zero.
const JoinCase kJoinCases[] = {
    {"SixteenByteGapFilled",
     {{0x0000, counting(0, 32)}, {0x0030, counting(0x30, 16)}},
     512,
     {{0x0000, concat({counting(0, 32), filled(16, 0xFF), counting(0x30, 16)})}}},
    {"GapOfExactlyMaxJoins",
     {{0x0000, {1}}, {0x0201, {2}}},
     512,
     {{0x0000, concat({{1}, filled(512, 0xFF), {2}})}}},
    {"GapOfMaxPlusOneStays", {{0x0000, {1}}, {0x0202, {2}}}, 512, {{0x0000, {1}}, {0x0202, {2}}}},
    {"TouchingBlocksJoin", {{0x10, {1}}, {0x11, {2}}}, 0, {{0x10, {1, 2}}}},
    {"RunOfThree",
     {{0x00, {1}}, {0x03, {2}}, {0x05, {3}}, {0x100, {4}}},
     2,
     {{0x00, {1, 0xFF, 0xFF, 2, 0xFF, 3}}, {0x100, {4}}}},
    {"OverlappingBlocksNeverJoin",
     {{0x0000, counting(0, 16)}, {0x0008, counting(0x40, 16)}},
     512,
     {{0x0000, counting(0, 16)}, {0x0008, counting(0x40, 16)}}},
    {"BlockEndingAtTopOfAddressSpaceJoinsNothingBelow",
     {{0xFFFFFFF0, counting(0, 16)}, {0x00000000, {1}}},
     512,
     {{0xFFFFFFF0, counting(0, 16)}, {0x00000000, {1}}}},
    {"SingleBlockUnchanged", {{0x40, {9}}}, 512, {{0x40, {9}}}},
};

// Each case is reported under its name field, so a failure shows which case broke.
INSTANTIATE_TEST_SUITE_P(Image, JoinCases, testing::ValuesIn(kJoinCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- clipToRegions --------------------------------------------------------

RangeList rangesOf(std::initializer_list<AddressRange> ranges) {
    return RangeList{ranges};
}

TEST(ClipToRegions, FillsTheRegionAroundTheData) {
    CodeImage image = imageOf({{0x0100, counting(0, 0x100)}});
    // The range 0x0000-0x7FFF includes both ends, so the clipped block is 0x8000 bytes. Data at
    // 0x100-0x1FF keeps its values and every other byte takes the 0xA5 fill.
    ASSERT_TRUE(clipToRegions(image, rangesOf({{0x0000, 0x7FFF}}), 0xA5));
    ASSERT_EQ(image.blocks.size(), 1u);
    const DataBlock& block = image.blocks[0];
    EXPECT_EQ(block.start, 0u);
    ASSERT_EQ(block.length(), 0x8000u);
    EXPECT_EQ(image.total, 0x8000u);
    for (uint32_t a = 0; a < 0x8000; ++a) {
        // The data is counting(0, 0x100), so address a holds a - 0x100; for example, address 0x150
        // holds 0x50.
        const uint8_t expected = (a >= 0x100 && a < 0x200) ? uint8_t(a - 0x100) : 0xA5;
        ASSERT_EQ(block.bytes[a], expected) << std::hex << a;
    }
    EXPECT_EQ(block.bytes.back(), 0xA5);
}

struct ClipCase {
    const char* name;
    std::vector<Block> before;
    // Ranges are applied in the order listed, and each gives one output block in that order.
    RangeList ranges;
    std::vector<Block> after;
};

class ClipCases : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipCases, EveryRangeByteIsDataOrFill) {
    const ClipCase& c = GetParam();
    CodeImage image = imageOf(c.before);
    // 0xEE marks fill, so each 0xEE in an expected block is a range byte that no data covered.
    ASSERT_TRUE(clipToRegions(image, c.ranges, 0xEE));
    EXPECT_EQ(blocksOf(image), c.after);
}

// In BlocksStraddlingRangeEdges the first block holds 0-7 at 0x00-0x07, so range 0x04-0x09 gets 4,
// 5, 6, 7 and two fills. The second block starts at 0x0C, so range 0x0A-0x0F opens with two fills.
// Output follows range order, not address order. Overlapping ranges each get their own copy of a
// shared byte. Where input blocks overlap the earlier keeps its bytes, so 0x02 and 0x03 stay 1. An
// empty range list leaves no blocks.
const ClipCase kClipCases[] = {
    {"DataOutsideEveryRangeDropped",
     {{0x00, {1, 2}}, {0x10, {3, 4, 5, 6}}, {0x40, {7}}},
     rangesOf({{0x11, 0x13}}),
     {{0x11, {4, 5, 6}}}},
    {"BlocksStraddlingRangeEdges",
     {{0x00, counting(0, 8)}, {0x0C, counting(0x20, 8)}},
     rangesOf({{0x04, 0x09}, {0x0A, 0x0F}}),
     {{0x04, {4, 5, 6, 7, 0xEE, 0xEE}}, {0x0A, {0xEE, 0xEE, 0x20, 0x21, 0x22, 0x23}}}},
    {"RangesOutOfAddressOrderLoseNoData",
     {{0x0100, {1, 2}}, {0x2000, {3}}},
     rangesOf({{0x2000, 0x2001}, {0x0100, 0x0102}}),
     {{0x2000, {3, 0xEE}}, {0x0100, {1, 2, 0xEE}}}},
    {"OverlappingRangesBothGetTheData",
     {{0x10, {1, 2, 3}}},
     rangesOf({{0x10, 0x11}, {0x11, 0x12}}),
     {{0x10, {1, 2}}, {0x11, {2, 3}}}},
    {"EarlierOfOverlappingBlocksWins",
     {{0x00, {1, 1, 1, 1}}, {0x02, {2, 2, 2, 2}}},
     rangesOf({{0x00, 0x06}}),
     {{0x00, {1, 1, 1, 1, 2, 2, 0xEE}}}},
    {"RangeUpToTheLastAddress",
     {{0xFFFFFFFE, {8, 9}}},
     rangesOf({{0xFFFFFFFC, 0xFFFFFFFF}}),
     {{0xFFFFFFFC, {0xEE, 0xEE, 8, 9}}}},
    {"NoRangesLeaveNothing", {{0x00, {1}}}, rangesOf({}), {}},
};

INSTANTIATE_TEST_SUITE_P(Image, ClipCases, testing::ValuesIn(kClipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused range list makes clipToRegions return false and leaves the blocks and total as they
// were, so the caller still has a usable image.
TEST(ClipToRegions, RefusalsLeaveTheImageUnchanged) {
    const std::vector<Block> data = {{0x10, {1, 2}}};
    const RangeList refused[] = {
        rangesOf({{0x00, 0xFF}, {0x200, 0x1FF}}),               // ends before it starts
        rangesOf({{0x00, 0xFF}, {0x1000, 0x1000 + 0xA00001}}),  // spans too far
    };
    for (const RangeList& ranges : refused) {
        CodeImage image = imageOf(data);
        EXPECT_FALSE(clipToRegions(image, ranges, 0));
        EXPECT_EQ(blocksOf(image), data);
        EXPECT_EQ(image.total, 2u);
    }
    // An image with no blocks is refused too, even with a valid range.
    CodeImage empty;
    EXPECT_FALSE(clipToRegions(empty, rangesOf({{0, 0xF}}), 0));
    EXPECT_TRUE(empty.blocks.empty());

    CodeImage widest = imageOf(data);
    // A range of exactly kMaxRangeSpan + 1 bytes, counting both ends, is still accepted.
    EXPECT_TRUE(clipToRegions(widest, rangesOf({{0x00, kMaxRangeSpan}}), 0));
    EXPECT_EQ(widest.total, kMaxRangeSpan + 1);
}

TEST(RangeList, AtMostOneHundredRegions) {
    std::vector<ChipRegion> regions(kMaxRanges);
    // Region i covers i*0x100 to i*0x100+0xFF, with types alternating 0 and 1; region 3 is
    // 0x300-0x3FF, as checked below.
    for (uint32_t i = 0; i < kMaxRanges; ++i) regions[i] = {i % 2, i * 0x100, i * 0x100 + 0xFF};
    RangeList list;
    // makeRangeList accepts exactly kMaxRanges regions and keeps one range per region, in order.
    ASSERT_TRUE(makeRangeList(regions, &list));
    ASSERT_EQ(list.ranges.size(), kMaxRanges);
    EXPECT_EQ(list.ranges[3].start, 0x300u);
    EXPECT_EQ(list.ranges[3].end, 0x3FFu);
    // One region more is refused, and the output list is emptied rather than left holding the
    // earlier result.
    regions.push_back({0, 0, 0});
    EXPECT_FALSE(makeRangeList(regions, &list));
    EXPECT_TRUE(list.ranges.empty());
}

// --- overlayImage ---------------------------------------------------------

struct OverlayCase {
    const char* name;
    // The base image's blocks, the blocks laid on top of them, and the expected merged result.
    std::vector<Block> image, other, result;
};

class OverlayCases : public testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayCases, LaterImageWins) {
    const OverlayCase& c = GetParam();
    CodeImage image = imageOf(c.image);
    // overlayImage returns true here because the other image has data; its bytes replace the base
    // image's wherever both hold data.
    ASSERT_TRUE(overlayImage(image, imageOf(c.other)));
    EXPECT_EQ(blocksOf(image), c.result);
    uint32_t total = 0;
    for (const Block& b : c.result) total += uint32_t(b.bytes.size());
    EXPECT_EQ(image.total, total);
}

// In OtherWinsWhereBothHoldData the base holds 1 at 0x00-0x03 and the other holds 2 at 0x02-0x03,
// giving 1, 1, 2, 2. Blocks touching at either end merge, and gaps keep blocks apart. In
// BridgeJoinsTwoBlocks the block at 0x01-0x04 overwrites 0x01 and 0x04 and fills 0x02-0x03, so
// 0x00-0x05 becomes one block. Results come out in ascending address order. Within the base an
// overlap keeps the earlier block's bytes, so only 0x03 takes a 7.
const OverlayCase kOverlayCases[] = {
    {"OtherWinsWhereBothHoldData",
     {{0x00, {1, 1, 1, 1}}},
     {{0x02, {2, 2}}},
     {{0x00, {1, 1, 2, 2}}}},
    {"TouchingBlocksMerge", {{0x00, {1, 1}}}, {{0x02, {2}}}, {{0x00, {1, 1, 2}}}},
    {"TouchingBelowMerges", {{0x04, {1}}}, {{0x02, {2, 2}}}, {{0x02, {2, 2, 1}}}},
    {"GapsStay",
     {{0x00, {1}}, {0x10, {3}}},
     {{0x08, {2}}},
     {{0x00, {1}}, {0x08, {2}}, {0x10, {3}}}},
    {"BridgeJoinsTwoBlocks",
     {{0x00, {1, 1}}, {0x04, {3, 3}}},
     {{0x01, {2, 2, 2, 2}}},
     {{0x00, {1, 2, 2, 2, 2, 3}}}},
    {"OtherCoversEverything",
     {{0x02, {1}}, {0x04, {1}}},
     {{0x00, counting(9, 8)}},
     {{0x00, counting(9, 8)}}},
    {"EmptyImageTakesTheOther", {}, {{0x20, {5}}, {0x10, {4}}}, {{0x10, {4}}, {0x20, {5}}}},
    {"EarlierOfOverlappingBlocksWithinOneImageWins",
     {{0x00, {1, 1, 1}}, {0x01, {7, 7, 7}}},
     {{0x10, {2}}},
     {{0x00, {1, 1, 1, 7}}, {0x10, {2}}}},
    {"UpToTheLastAddress", {{0xFFFFFFFE, {1, 1}}}, {{0xFFFFFFFF, {2}}}, {{0xFFFFFFFE, {1, 2}}}},
};

INSTANTIATE_TEST_SUITE_P(Image, OverlayCases, testing::ValuesIn(kOverlayCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OverlayImage, EmptyOtherChangesNothing) {
    CodeImage image = imageOf({{0x10, {1}}, {0x00, {2}}});
    // An other image with no blocks gives false. The base keeps even its unsorted block order, so
    // nothing is rewritten.
    EXPECT_FALSE(overlayImage(image, CodeImage{}));
    EXPECT_EQ(blocksOf(image), (std::vector<Block>{{0x10, {1}}, {0x00, {2}}}));
}

// --- mapBankedAddresses ---------------------------------------------------

TEST(BankedAddresses, LinearForm) {
    // Pairs of a banked address and the linear address linearAddress must give for it. Addresses
    // below 0x4000, such as 0x03FFF, map to themselves, as does 0x10000 itself, while 0x10001 maps
    // to 0x04001.
    const struct {
        uint32_t banked, linear;
    } cases[] = {
        {0x3C8000, 0xF0000}, {0x3CBFFF, 0xF3FFF}, {0x308000, 0xC0000}, {0x0C000, 0x3C000},
        {0x04000, 0x34000},  {0x0FFFF, 0x3FFFF},  {0x03FFF, 0x03FFF},  {0x10000, 0x10000},
        {0x00000, 0x00000},  {0x10001, 0x04001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linearAddress(c.banked), c.linear) << std::hex << c.banked;
}

TEST(BankedAddresses, MapsEveryBlockAndSorts) {
    CodeImage image = imageOf({{0x0C000, {1, 2}}, {0x3C8000, {3}}, {0x0100, {4}}, {0x308000, {5}}});
    // Each block's start goes through the same mapping, then blocks are ordered by their new
    // address: 0x0C000 becomes 0x3C000 and so moves after 0x0100.
    mapBankedAddresses(image);
    EXPECT_EQ(
        blocksOf(image),
        (std::vector<Block>{{0x0100, {4}}, {0x3C000, {1, 2}}, {0xC0000, {5}}, {0xF0000, {3}}}));
}

// Every byte of a block lands at the linear address of its own banked
// address, also where the block runs across a point where the mapping jumps.
TEST(BankedAddresses, BlocksAcrossAJumpAreCutSoEveryByteLandsRight) {
    // In "across 0x10000" the bytes at 0xFFFE-0x10001 map to 0x3FFFE, 0x3FFFF, 0x10000 and
    // 0x04001, so one block is cut in three, listed by linear address. In "across one page into
    // the next" two banked blocks land side by side and merge into one linear block.
    const struct {
        const char* name;
        std::vector<Block> banked;
        std::vector<Block> linear;
        bool collides = false;  // two banked bytes meet at one linear address
    } cases[] = {
        {"across 0x4000",
         {{0x3FF0, counting(0, 32)}},
         {{0x3FF0, counting(0, 16)}, {0x34000, counting(16, 16)}}},
        {"across 0x10000",
         {{0xFFFE, counting(0, 4)}},
         {{0x4001, {3}}, {0x10000, {2}}, {0x3FFFE, counting(0, 2)}}},
        {"across a page window end",
         {{0x3CBFF8, counting(0, 16)}},
         {{0xF0000, counting(8, 8)}, {0xF3FF8, counting(0, 8)}}},
        {"across one page into the next",
         {{0x3CBFF8, counting(0, 8)}, {0x3D8000, counting(8, 8)}},
         {{0xF3FF8, counting(0, 16)}}},
        {"below 0x4000 unchanged", {{0x0100, counting(0, 16)}}, {{0x0100, counting(0, 16)}}},
        // Offsets 0xC000-0xFFFF of a page give the same linear addresses as
        // its window: the earlier bytes are kept.
        {"past the window onto itself",
         {{0x3C8000, concat({Bytes(0x4000, 1), Bytes(0x4000, 2)})}},
         {{0xF0000, Bytes(0x4000, 1)}},
         true},
    };
    // For each case: map the blocks, compare them and the total, then check where each byte landed
    // unless the case collides.
    for (const auto& c : cases) {
        CodeImage image = imageOf(c.banked);
        mapBankedAddresses(image);
        EXPECT_EQ(blocksOf(image), c.linear) << c.name;
        uint32_t total = 0;
        for (const Block& b : c.linear) total += uint32_t(b.bytes.size());
        EXPECT_EQ(image.total, total) << c.name;
        // In a collision one banked byte is dropped, so the byte-by-byte check below cannot hold
        // and is skipped.
        if (c.collides) continue;
        // Byte for byte: each banked byte is found at its linear address.
        for (const Block& block : c.banked)
            for (size_t i = 0; i < block.bytes.size(); ++i) {
                // The expected place of byte i comes straight from linearAddress, so the check
                // holds however the mapper cuts blocks.
                const uint32_t at = linearAddress(block.start + uint32_t(i));
                bool found = false;
                // Every output block is scanned without stopping at the first hit, so a byte held
                // in two output blocks is checked in both.
                for (const DataBlock& out : image.blocks)
                    if (at >= out.start && at < out.end()) {
                        EXPECT_EQ(out.bytes[at - out.start], block.bytes[i]) << c.name << " " << i;
                        found = true;
                    }
                EXPECT_TRUE(found) << c.name << " " << std::hex << at;
            }
    }
}

// --- checksums ------------------------------------------------------------

TEST(ImageChecksum, KnownValues) {
    const CodeImage split = imageOf({{0x00, {0x01, 0x02}}, {0x100, {0x03}}});
    // negatedSumChecksum sums only the stored bytes, not the gap: 1 + 2 + 3 = 6, and 0x10000 - 6 =
    // 0xFFFA.
    EXPECT_EQ(negatedSumChecksum(split), 0xFFFA);
    EXPECT_EQ(shiftXorChecksum(split), 0x0D82);
    // imageChecksum picks the algorithm from its second argument: 0x60 gives the shift-and-xor
    // value, while 0x61 and 0x40 give the negated sum.
    EXPECT_EQ(imageChecksum(split, 0x60), 0x0D82);
    EXPECT_EQ(imageChecksum(split, 0x61), 0xFFFA);
    EXPECT_EQ(imageChecksum(split, 0x40), 0xFFFA);

    // 0x10000 bytes of 0xFF: sum 0xFF0000 → negated low 16 bits 0.
    const CodeImage ones = imageOf({{0, filled(0x10000, 0xFF)}});
    EXPECT_EQ(negatedSumChecksum(ones), 0x0000);
    const CodeImage one = imageOf({{0, {0x80}}});
    // A single 0x80 byte gives 0x10000 - 0x80 = 0xFF80 for the negated sum, and 0x0080 for the
    // shift-and-xor checksum.
    EXPECT_EQ(negatedSumChecksum(one), 0xFF80);
    EXPECT_EQ(shiftXorChecksum(one), 0x0080);

    const CodeImage empty;
    // An image with no blocks checksums to 0 under both selector values tested.
    EXPECT_EQ(imageChecksum(empty, 0x60), 0);
    EXPECT_EQ(imageChecksum(empty, 0x20), 0);
}

}  // namespace
}  // namespace bx::codedata::test
