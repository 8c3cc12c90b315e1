/*
 * Tests composeDownloadImage. It overlays the loaded files in order, with later bytes winning, and
 * merges blocks that touch. It maps banked addresses for series 0xC0. With fill on, it cuts the
 * image to the chip regions, padding with the byte parsed from the fill text; without fill, it
 * reports data outside the regions. It computes a checksum chosen by series, calls resolveCustomId
 * on the finished image, and leaves the input files unchanged. The fixture's run builds a request
 * from the fixture's files and chip.
 */
#include "codedata/compose_image.h"

#include <gtest/gtest.h>

#include "codedata/outside_regions.h"
#include "record_text.h"

namespace bx::codedata::test {
namespace {

class Compose : public testing::Test {
  protected:
    std::vector<CodeImage> files;
    // Series 0x40 keeps plain addresses. There are two regions: 256 bytes at 0 and 16 bytes at
    // 0x1000.
    ChipContext chip{0x40, 0x43, {{0, 0x0000, 0x00FF}, {1, 0x1000, 0x100F}}};

    int run(ComposedImage* out, bool fillOn = false, std::string_view fillText = "") {
        ComposeRequest request;
        request.files = files;
        request.chip = &chip;
        request.fillOn = fillOn;
        request.fillText = fillText;
        return composeDownloadImage(request, out);
    }
};

TEST_F(Compose, LaterFilesWinAndTouchingBlocksMerge) {
    // Bytes at 0..3 are 1. The second file writes 2 over 2..4 and the third writes 3 at 3, giving
    // 1,1,2,3,2 with address 4 extending the block.
    files.push_back(imageOf({{0x00, {1, 1, 1, 1}}, {0x40, {4}}}));
    files.push_back(imageOf({{0x02, {2, 2, 2}}}));
    files.push_back(imageOf({{0x03, {3}}, {0x80, {8}}}));
    ComposedImage out;
    ASSERT_EQ(run(&out), ComposeOk);
    EXPECT_EQ(blocksOf(out.image),
              (std::vector<Block>{{0x00, {1, 1, 2, 3, 2}}, {0x40, {4}}, {0x80, {8}}}));
    EXPECT_EQ(out.image.total, 7u);
    // The byte sum is 22, and its 16-bit negation is 0x10000 − 22 = 0xFFEA.
    EXPECT_EQ(out.checksum, uint16_t(0u - (1 + 1 + 2 + 3 + 2 + 4 + 8)));
    // The loaded files themselves are untouched.
    EXPECT_EQ(blocksOf(files[0]), (std::vector<Block>{{0x00, {1, 1, 1, 1}}, {0x40, {4}}}));
}

TEST_F(Compose, FillCutsToTheRegionsBeforeAndAfterTheOverlay) {
    // 0x20 counting bytes from 0xF0 run to 0x10F. Only 0xF0..0xFF stay, holding 0..0x0F, and
    // everything below 0xF0 is filled.
    files.push_back(imageOf({{0x00F0, counting(0, 0x20)}}));         // runs past region 0
    files.push_back(imageOf({{0x1008, {0xAB}}, {0x5000, {0xCD}}}));  // 0x5000 is in no region
    ComposedImage out;
    ASSERT_EQ(run(&out, true, "5a"), ComposeOk);
    EXPECT_EQ(out.fill, 0x5A);
    ASSERT_EQ(out.image.blocks.size(), 2u);
    const DataBlock& code = out.image.blocks[0];
    const DataBlock& data = out.image.blocks[1];
    EXPECT_EQ(code.start, 0x0000u);
    ASSERT_EQ(code.length(), 0x100u);
    EXPECT_EQ(code.bytes[0xEF], 0x5A);
    EXPECT_EQ(code.bytes[0xF0], 0x00);
    EXPECT_EQ(code.bytes[0xFF], 0x0F);
    EXPECT_EQ(data.start, 0x1000u);
    EXPECT_EQ(blocksOf(out.image)[1].bytes,
              (Bytes{0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0xAB, 0x5A, 0x5A, 0x5A, 0x5A,
                     0x5A, 0x5A, 0x5A}));
    // The total is 0x100 for region 0 plus 0x10 for region 1. The byte at 0x5000 is dropped.
    EXPECT_EQ(out.image.total, 0x110u);
}

TEST_F(Compose, FillTextRules) {
    files.push_back(imageOf({{0x10, {1}}}));
    const struct {
        const char* text;
        int status;
        uint8_t fill;
    } cases[] = {
        {"", ComposeFillEmpty, 0},       {"G1", ComposeFillInvalid, 0},
        {" 1", ComposeFillInvalid, 0},   {"0", ComposeOk, 0x00},
        {"a5", ComposeOk, 0xA5},         {"1FF", ComposeOk, 0xFF},
        {"12345678AB", ComposeOk, 0xAB},
    };
    for (const auto& c : cases) {
        ComposedImage out;
        EXPECT_EQ(run(&out, true, c.text), c.status) << c.text;
        if (c.status == ComposeOk) {
            EXPECT_EQ(out.fill, c.fill) << c.text;
        }
    }
    // With fill off the fill text is not looked at.
    ComposedImage out;
    EXPECT_EQ(run(&out, false, ""), ComposeOk);
    EXPECT_EQ(run(&out, false, "zz"), ComposeOk);
}

TEST_F(Compose, MoreThanOneHundredRegionsRefusedWhenFilling) {
    files.push_back(imageOf({{0x10, {1}}}));
    // kMaxRanges + 1 regions are refused only when filling; without fill the count is not limited.
    chip.regions.assign(kMaxRanges + 1, ChipRegion{0, 0, 0xF});
    ComposedImage out;
    EXPECT_EQ(run(&out, true, "FF"), ComposeTooManyRegions);
    EXPECT_EQ(run(&out, false), ComposeOk);
}

TEST_F(Compose, BankedFamilyMapsEveryFile) {
    chip = {0xC0, 0xC1, {{0, 0x3C000, 0x3FFFF}, {0, 0xF0000, 0xF3FFF}}};
    files.push_back(imageOf({{0x3C8000, {1, 2}}}));
    // 0xC000 maps to 0x3C000 and 0x3C8000 to 0xF0000. This file's byte 9 at 0x3C8001, so 0xF0001,
    // overwrites the first file's 2.
    files.push_back(imageOf({{0xC000, {3}}, {0x3C8001, {9}}}));
    ComposedImage out;
    ASSERT_EQ(run(&out), ComposeOk);
    EXPECT_EQ(blocksOf(out.image), (std::vector<Block>{{0x3C000, {3}}, {0xF0000, {1, 9}}}));

    ASSERT_EQ(run(&out, true, "FF"), ComposeOk);
    ASSERT_EQ(out.image.blocks.size(), 2u);
    EXPECT_EQ(out.image.blocks[0].start, 0x3C000u);
    EXPECT_EQ(out.image.blocks[0].bytes[0], 3);
    EXPECT_EQ(out.image.blocks[1].bytes[1], 9);
    // With fill the image is both regions in full: 0x4000 + 0x4000 = 0x8000 bytes.
    EXPECT_EQ(out.image.total, 0x8000u);
}

// A banked block across 0x4000 composed for an HCS12 chip: each part at its
// own linear address.
TEST_F(Compose, BankedBlockAcrossTheFixedWindowLandsByteForByte) {
    chip = {0xC0, 0xC1, {{0, 0x0000, 0x3FFFF}}};
    files.push_back(imageOf({{0x3FF0, counting(0, 32)}}));
    ComposedImage out;
    ASSERT_EQ(run(&out), ComposeOk);
    EXPECT_EQ(blocksOf(out.image),
              (std::vector<Block>{{0x3FF0, counting(0, 16)}, {0x34000, counting(16, 16)}}));
}

// Without fill, data outside every region stays in the image and is named.
TEST_F(Compose, DataOutsideTheChipIsReportedWithoutFill) {
    const struct {
        const char* name;
        std::vector<Block> file;
        bool fillOn;
        std::vector<AddressRange> outside;
    } cases[] = {
        {"everything fits", {{0x0000, counting(0, 0x100)}, {0x1000, counting(0, 16)}}, false, {}},
        {"past the end of a region", {{0x00F0, counting(0, 0x20)}}, false, {{0x0100, 0x010F}}},
        {"between and after the regions",
         {{0x0080, Bytes(0x1000, 1)}, {0x400000, Bytes(0x10000, 2)}},
         false,
         {{0x0100, 0x0FFF}, {0x1010, 0x107F}, {0x400000, 0x40FFFF}}},
        {"fill on cuts it instead", {{0x00F0, counting(0, 0x20)}}, true, {}},
    };
    for (const auto& c : cases) {
        files = {imageOf(c.file)};
        ComposedImage out;
        ASSERT_EQ(run(&out, c.fillOn, "FF"), ComposeOk) << c.name;
        ASSERT_EQ(out.outside.size(), c.outside.size()) << c.name;
        for (size_t i = 0; i < c.outside.size(); ++i) {
            EXPECT_EQ(out.outside[i].start, c.outside[i].start) << c.name;
            EXPECT_EQ(out.outside[i].end, c.outside[i].end) << c.name;
        }
        if (!c.fillOn) {
            EXPECT_EQ(blocksOf(out.image), c.file) << c.name;  // image unchanged
        }
    }
}

TEST(OutsideRegions, WarningNamesTheFirstRangesAndTheRegions) {
    const std::vector<ChipRegion> regions = {{0, 0x0000, 0xFFFF}, {1, 0xF1000, 0xF1FFF}};
    // 0x3FFFFF − 0x10000 + 1 = 0x3F0000 = 4128768 bytes.
    EXPECT_EQ(outsideRegionsText({{0x10000, 0x3FFFFF}}, regions),
              "警告: 有数据不在芯片存储区内: 0x10000-0x3FFFFF (4128768字节); "
              "芯片存储区: 0x0-0xFFFF, 0xF1000-0xF1FFF");
    // Only the first three ranges are named; the text then gives the count, 4, and the total, 4 ×
    // 16 = 64 bytes.
    EXPECT_EQ(outsideRegionsText(
                  {{0x10000, 0x1000F}, {0x20000, 0x2000F}, {0x30000, 0x3000F}, {0x40000, 0x4000F}},
                  regions),
              "警告: 有数据不在芯片存储区内: 0x10000-0x1000F (16字节), 0x20000-0x2000F (16字节), "
              "0x30000-0x3000F (16字节) 等4段, 共64字节; 芯片存储区: 0x0-0xFFFF, 0xF1000-0xF1FFF");
    // Ranges reaching the top of the address space.
    const CodeImage top = imageOf({{0xFFFFFFF0, counting(0, 16)}});
    const std::vector<AddressRange> outside = rangesOutsideRegions(top, regions);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0].end, 0xFFFFFFFFu);
    EXPECT_TRUE(rangesOutsideRegions(top, {}).empty());  // no regions to compare with
}

TEST_F(Compose, OtherFamiliesKeepTheirAddresses) {
    // Series 0x40 is not mapped, so the banked-looking address stays as it is.
    files.push_back(imageOf({{0x3C8000, {1}}}));
    ComposedImage out;
    ASSERT_EQ(run(&out), ComposeOk);
    EXPECT_EQ(out.image.blocks[0].start, 0x3C8000u);
}

TEST_F(Compose, ChecksumFollowsTheSeries) {
    files.push_back(imageOf({{0x00, {0x01, 0x02}}, {0x100, {0x03}}}));
    ComposedImage out;
    chip.seriesId = 0x60;
    ASSERT_EQ(run(&out), ComposeOk);
    EXPECT_EQ(out.checksum, 0x0D82);
    chip.seriesId = 0x20;
    ASSERT_EQ(run(&out), ComposeOk);
    // For series 0x20 the checksum is the negated byte sum: 0x10000 − (1+2+3) = 0xFFFA.
    EXPECT_EQ(out.checksum, 0xFFFA);
}

TEST_F(Compose, CustomIdStepSeesTheFinishedImage) {
    files.push_back(imageOf({{0x00, {1}}}));
    files.push_back(imageOf({{0x01, {2}}}));
    std::vector<Block> seen;
    ComposeRequest request;
    request.files = files;
    request.chip = &chip;
    // The callback gets the merged image, so both files' bytes show up as one block.
    request.resolveCustomId = [&](const CodeImage& image) { seen = blocksOf(image); };
    ComposedImage out;
    ASSERT_EQ(composeDownloadImage(request, &out), ComposeOk);
    EXPECT_EQ(seen, (std::vector<Block>{{0x00, {1, 2}}}));
}

TEST_F(Compose, EmptyFirstFileDoesNotHideTheOthers) {
    files.push_back(CodeImage{});  // e.g. a HEX file holding only its end record
    files.push_back(imageOf({{0x20, {7, 8}}}));
    ComposedImage out;
    ASSERT_EQ(run(&out), ComposeOk);
    EXPECT_EQ(blocksOf(out.image), (std::vector<Block>{{0x20, {7, 8}}}));
}

TEST_F(Compose, EmptyImageHasSizeAndChecksumZero) {
    files.push_back(CodeImage{});
    ComposedImage out;
    ASSERT_EQ(run(&out), ComposeOk);
    EXPECT_EQ(out.image.total, 0u);
    EXPECT_EQ(out.checksum, 0);
}

TEST_F(Compose, NeedsFilesAndAChip) {
    ComposedImage out;
    EXPECT_EQ(run(&out), ComposeNothingLoaded);
    files.push_back(imageOf({{0x10, {1}}}));
    ComposeRequest request;
    request.files = files;
    // The request has files but no chip pointer, which is refused the same way as having no files.
    EXPECT_EQ(composeDownloadImage(request, &out), ComposeNothingLoaded);
}

TEST_F(Compose, FirstFileBlockOverTheLimitIsReported) {
    // One byte over kMaxBlockBytes in the first file's only block.
    files.push_back(imageOf({{0x0, Bytes(kMaxBlockBytes + 1, 0)}}));
    ComposedImage out;
    EXPECT_EQ(run(&out), ComposeBlockTooLarge);
}

}  // namespace
}  // namespace bx::codedata::test
