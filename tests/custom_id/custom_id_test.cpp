/*
 * Tests the custom ID rules against a small parameter block. findMarker finds the address just
 * after a byte marker in a code image. writeCustomIdFields stores settings into the options
 * section, and readCustomIdFields reads them back. resolveCustomId, called directly or as the
 * composition's callback, sets the final length and address for each mode.
 */
#include "codedata/custom_id.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codedata/compose_image.h"
#include "record_text.h"

namespace bx::codedata::test {
namespace {

// A parameter block with a 52-byte options section and a 40-byte chip
// section; the custom ID fields start out as `fill`.
Bytes paramBlock(uint8_t fill = 0) {
    // 4 length bytes, then the 52-byte options and 40-byte chip sections. Only the low byte of
    // each length is set, since 92, 52 and 40 each fit in one byte.
    Bytes b(4 + 52 + 40, 0);
    b[0] = 52 + 40;
    b[4] = 52;
    // The 32 bytes from options offset 20 are set to fill, so fields left untouched can be told
    // from those written.
    std::memset(&b[4 + 20], fill, 32);
    b[56] = 40;
    return b;
}

CustomIdFields fieldsOf(const Bytes& block) {
    CustomIdFields f;
    EXPECT_TRUE(readCustomIdFields(block, &f));
    return f;
}

CustomIdSettings markerSettings(std::string_view marker, uint32_t length = 4) {
    CustomIdSettings s;
    s.enabled = 1;
    s.mode = CustomIdMarker;
    s.length = length;
    // markerLength comes from the view size, so the marker needs no terminator.
    std::memcpy(s.marker, marker.data(), marker.size());
    s.markerLength = uint32_t(marker.size());
    return s;
}

// Each case gives the address just past the first match, or -1. A marker split over two separate
// blocks is not found, even when they are adjacent. 0xFFFFFFFD + 3 = 0x100000000 needs the 64-bit
// result.
TEST(FindMarker, AddressIsTheByteAfterTheFirstMatchInBlockOrder) {
    const Bytes abc = {'A', 'B', 'C'};
    struct Case {
        const char* what;
        std::vector<Block> blocks;
        Bytes marker;
        int64_t expected;
    } cases[] = {
        {"marker at 0x1000-0x1002",
         {{0x0F00, Bytes(0x100, 0)}, {0x1000, {'A', 'B', 'C', 9}}},
         abc,
         0x1003},
        {"found in two blocks: the earlier block in the list wins",
         {{0x8000, {1, 'A', 'B', 'C'}}, {0x2000, {'A', 'B', 'C'}}},
         abc,
         0x8004},
        {"first occurrence inside a block",
         {{0x10, {'A', 'B', 'A', 'B', 'C', 'A', 'B', 'C'}}},
         abc,
         0x15},
        {"split across two adjacent blocks that were not joined",
         {{0x1000, {0, 'A', 'B'}}, {0x1003, {'C', 0}}},
         abc,
         -1},
        {"block shorter than the marker", {{0x1000, {'A', 'B'}}}, abc, -1},
        {"case matters", {{0x1000, {'a', 'b', 'c'}}}, abc, -1},
        {"empty marker", {{0x1000, {'A'}}}, {}, -1},
        {"no blocks", {}, abc, -1},
        {"marker at the very end of the address space",
         {{0xFFFFFFFD, {'A', 'B', 'C'}}},
         abc,
         0x100000000},
    };
    for (const Case& c : cases) {
        const CodeImage image = imageOf(c.blocks);
        EXPECT_EQ(findMarker(image, c.marker.data(), int(c.marker.size())), c.expected) << c.what;
    }
    const CodeImage image = imageOf({{0, abc}});
    // A negative marker length finds nothing.
    EXPECT_EQ(findMarker(image, abc.data(), -1), -1);
}

TEST(CustomIdFields, OkWritesLengthValueAndManualAddress) {
    CustomIdSettings s;
    s.enabled = 1;
    s.length = 2;
    const uint8_t value[] = {0xA1, 0xB2, 0xC3};
    std::memcpy(s.value, value, 3);
    s.address = 0x12345678;
    Bytes block = paramBlock(0xEE);
    ASSERT_TRUE(writeCustomIdFields(s, block));
    CustomIdFields f = fieldsOf(block);
    EXPECT_EQ(f.length, 2u);
    EXPECT_EQ(f.address, 0x12345678u);
    EXPECT_EQ(f.value[0], 0xA1);
    EXPECT_EQ(f.value[1], 0xB2);
    // The remaining 0xEE shows that the write stops after length bytes.
    EXPECT_EQ(f.value[2], 0xEE) << "only `length` bytes of the value are copied";

    // Marker mode leaves the address to the composition.
    s.mode = CustomIdMarker;
    // Marker mode leaves the address alone, so the 0xEE fill survives even though the address is
    // set to 1.
    s.address = 1;
    block = paramBlock(0xEE);
    ASSERT_TRUE(writeCustomIdFields(s, block));
    EXPECT_EQ(fieldsOf(block).address, 0xEEEEEEEEu);
}

TEST(CustomIdFields, BlocksWithoutAWholeOptionsSectionAreLeftAlone) {
    CustomIdSettings s;
    s.enabled = 1;
    s.length = 4;
    Bytes shortOptions = paramBlock();
    // Options length 20 cannot hold the custom ID fields; resolve reports no section for this
    // block as well.
    shortOptions[4] = 20;  // options section too short for the custom ID fields
    EXPECT_FALSE(writeCustomIdFields(s, shortOptions));
    EXPECT_EQ(resolveCustomId(s, CodeImage{}, shortOptions), CustomIdNoSection);
    Bytes truncated = paramBlock();
    // Cut to 40 bytes, the block ends inside the options section; an empty block also fails.
    truncated.resize(40);
    EXPECT_FALSE(writeCustomIdFields(s, truncated));
    EXPECT_FALSE(writeCustomIdFields(s, {}));
}

TEST(ResolveCustomId, EachModeOnTheOptionsSection) {
    const CodeImage image = imageOf({{0x1000, {'S', 'N', ':', 0, 0, 0, 0}}});
    struct Case {
        const char* what;
        CustomIdSettings settings;
        int result;
        uint32_t length, address;
    };
    CustomIdSettings off;  // a saved block's custom ID is dropped when the flag is off
    CustomIdSettings manual;
    manual.enabled = 1;
    manual.length = 3;
    manual.address = 0x77;
    // "SN:" sits at 0x1000..0x1002, so it resolves to 0x1003 with the settings' length 4. Off and
    // missing-marker both write length 0, and the address keeps the 0x11 fill. Manual leaves both
    // fields as they were.
    const Case cases[] = {
        {"flag off: length 0 whatever was saved", off, CustomIdOff, 0, 0x11111111},
        {"manual: the fields stay as OK wrote them", manual, CustomIdKept, 0x11111111, 0x11111111},
        {"marker found", markerSettings("SN:", 4), CustomIdFound, 4, 0x1003},
        {"marker missing", markerSettings("XY"), CustomIdMarkerMissing, 0, 0x11111111},
    };
    for (const Case& c : cases) {
        Bytes block = paramBlock(0x11);
        EXPECT_EQ(resolveCustomId(c.settings, image, block), c.result) << c.what;
        const CustomIdFields f = fieldsOf(block);
        EXPECT_EQ(f.length, c.length) << c.what;
        EXPECT_EQ(f.address, c.address) << c.what;
    }
}

TEST(ResolveCustomId, RunsInsideTheComposition) {
    std::vector<CodeImage> files;
    files.push_back(imageOf({{0x1000, {'I', 'D', '='}}}));
    files.push_back(imageOf({{0x1003, {0, 0}}}));
    const ChipContext chip{0x40, 0x40, {{0, 0, 0xFFFF}}};
    Bytes block = paramBlock();
    const CustomIdSettings s = markerSettings("ID=", 2);
    int result = -1;
    ComposeRequest request;
    request.files = files;
    request.chip = &chip;
    // The composition calls this with the combined image, so resolution sees both files.
    request.resolveCustomId = [&](const CodeImage& image) {
        result = resolveCustomId(s, image, block);
    };
    ComposedImage out;
    ASSERT_EQ(composeDownloadImage(request, &out), ComposeOk);
    EXPECT_EQ(result, CustomIdFound);
    // "ID=" occupies 0x1000..0x1002 in the first file, so the address is 0x1003, the start of the
    // second file.
    EXPECT_EQ(fieldsOf(block).address, 0x1003u);
    EXPECT_EQ(fieldsOf(block).length, 2u);
}

TEST(ResolveCustomId, MissingMarkerMessageShowsTheTypedText) {
    const char gbk[] = "\xb1\xea\xca\xb6";  // "标识" in GBK
    const CustomIdSettings s = markerSettings(gbk);
    // The GBK marker is converted for the message, showing "标识".
    EXPECT_EQ(markerMissingText(s), "代码数据中找不到标识:“标识”!!, 自定义ID将设置失败!!");
}

}  // namespace
}  // namespace bx::codedata::test
