/*
 * Tests parseIntelHex, the Intel HEX reader, on record types, address records, line ends,
 * overlapping records, error reports and the block size limit. Each table case joins its lines
 * into text and reads it into an image that already holds a block. That block must be replaced on
 * success and gone on failure. On success the reader returns 0, gives sorted, merged blocks and
 * reports the lowest address a later record changed. On failure it returns -1 with a status and
 * the faulting line, which describeReadError turns into text.
 */
#include "codedata/intel_hex_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "record_text.h"

namespace bx::codedata::test {
namespace {

struct HexCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<Block> blocks;  // expected on success
    // Status expected in error.status; only when it is ReadOk are the blocks and overlap compared.
    int status = ReadOk;
    uint32_t line = 0;     // expected error line
    int64_t overlap = -1;  // lowest address where a later record changed a byte
};

class IntelHexCases : public testing::TestWithParam<HexCase> {};

TEST_P(IntelHexCases, GiveTheExpectedBlocksOrError) {
    const HexCase& c = GetParam();
    CodeImage image;
    // This leftover block shows that the reader starts from a fresh image instead of adding to the
    // old one.
    image.blocks.push_back({0x5000, {1, 2, 3}});  // replaced either way
    ReadError error;
    const int result = parseIntelHex(image, joinLines(c.lines), &error);
    EXPECT_EQ(error.status, c.status) << describeReadError(error);
    if (c.status == ReadOk) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(blocksOf(image), c.blocks);
        uint32_t total = 0;
        for (const Block& b : c.blocks) total += uint32_t(b.bytes.size());
        EXPECT_EQ(image.total, total);
        // The overlap flag must be set exactly when the case names an overlap address.
        EXPECT_EQ(error.overlap, c.overlap >= 0);
        if (c.overlap >= 0) {
            EXPECT_EQ(error.overlapAddress, uint32_t(c.overlap));
        }
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(error.line, c.line);
        // A failed read leaves no partial data behind.
        EXPECT_TRUE(image.blocks.empty());
    }
}

// Takes a by value so it can append b and return the joined copy.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Worked addresses: segment record 0x1000 shifted left by 4 is 0x10000, and adding offset 0x0004
// gives 0x10004. Linear record 0x0002 sets the upper half, so offset 0x8000 lands at 0x28000. Data
// at 0xFFF8-0xFFFF followed by data from 0x10000 is contiguous and forms one block. For overlaps
// the later record wins: in EarlierRecordOverwrittenInTheMiddle, B2 replaces B1 at 0x0010, while
// rewriting 0x0004-0x0005 with equal bytes is no change. Sixteen bytes from 0xFFFFFFF0 end exactly
// at the top and are accepted; from 0xFFFFFFF8 they run past it.
const HexCase kHexCases[] = {
    {"DescendingRecordsGiveAscendingBlocks",
     {ihex(0, 0x0200, counting(0x80, 4)), ihex(0, 0x0010, counting(0x10, 16)),
      ihex(0, 0x0000, counting(0x00, 16)), ihexEnd()},
     {{0x0000, counting(0x00, 32)}, {0x0200, counting(0x80, 4)}}},
    {"AdjacentRecordsFormOneBlock",
     {ihex(0, 0x0000, counting(0, 16)), ihex(0, 0x0010, counting(16, 16)), ihexEnd()},
     {{0x0000, counting(0, 32)}}},
    {"GapKeepsBlocksApart",
     {ihex(0, 0x0000, counting(0, 16)), ihex(0, 0x0030, counting(0x30, 16)), ihexEnd()},
     {{0x0000, counting(0, 16)}, {0x0030, counting(0x30, 16)}}},
    {"ExtendedSegmentAddress",
     {ihex(2, 0, {0x10, 0x00}), ihex(0, 0x0004, {0xAA, 0xBB}), ihexEnd()},
     {{0x10004, {0xAA, 0xBB}}}},
    {"ExtendedLinearAddress",
     {ihex(0, 0x0000, {0x01}), ihex(4, 0, {0x00, 0x02}), ihex(0, 0x8000, {0xCC}), ihexEnd()},
     {{0x0000, {0x01}}, {0x28000, {0xCC}}}},
    {"LinearAddressRunsOnAcross64KiB",
     {ihex(0, 0xFFF8, counting(0, 8)), ihex(4, 0, {0x00, 0x01}), ihex(0, 0x0000, counting(8, 8)),
      ihexEnd()},
     {{0xFFF8, counting(0, 16)}}},
    {"StartSegmentAddressBeforeDataChangesNoAddress",
     {ihex(3, 0, {0x00, 0x01, 0x00, 0x00}), ihex(0, 0x0100, {0x11, 0x22}), ihexEnd()},
     {{0x0100, {0x11, 0x22}}}},
    {"StartSegmentAddressAfterDataChangesNoAddress",
     {ihex(0, 0x0100, {0x11, 0x22}), ihex(3, 0, {0x00, 0x01, 0x00, 0x00}), ihexEnd()},
     {{0x0100, {0x11, 0x22}}}},
    {"StartLinearAndUnknownTypesIgnored",
     {ihex(5, 0, {0x00, 0x00, 0x01, 0x00}), ihex(0x06, 0, {0x12}), ihex(0, 0x10, {0x33}),
      ihexEnd()},
     {{0x0010, {0x33}}}},
    {"OnlyEndRecordGivesEmptyImage", {ihexEnd()}, {}},
    // A UTF-8 byte order mark at the start of the file does not hide the
    // first record (here the address record placing the data).
    {"ByteOrderMarkBeforeTheFirstRecord",
     {"\xEF\xBB\xBF" + ihex(4, 0, {0x08, 0x00}), ihex(0, 0x6000, {0x5A}), ihexEnd()},
     {{0x08006000, {0x5A}}}},
    {"ByteOrderMarkOnLaterLinesIsNoRecord",
     {ihex(0, 0x0000, {0x01}), "\xEF\xBB\xBF" + ihex(0, 0x0010, {0x02}), ihexEnd()},
     {{0x0000, {0x01}}}},
    {"LinesAfterEndRecordAreNotRead",
     {ihex(0, 0x0000, {0x01}), ihexEnd(), ihex(0, 0x0010, {0x02}, 1), "garbage"},
     {{0x0000, {0x01}}}},
    {"OtherLinesAndLinesWithoutPairsSkipped",
     {"; comment", ":", ":  ", "x:00000001FF", ihex(0, 0x0000, {0x01}), ihexEnd()},
     {{0x0000, {0x01}}}},
    {"BlanksInsideRecordsAreSkipped", {": 01 0000 00 7F 80", ihexEnd()}, {{0x0000, {0x7F}}}},
    {"LowerCaseDigits", {":01000a0000f5", ihexEnd()}, {{0x000A, {0x00}}}},
    {"EmptyDataRecordMakesNoBlock",
     {ihex(0, 0x0040, {}), ihex(0, 0x10, {0x01}), ihexEnd()},
     {{0x0010, {0x01}}}},
    // Records of one file that overlap: the later record's bytes are kept.
    {"OverlappingRecordsLaterWins",
     {ihex(0, 0x0000, counting(0, 16)), ihex(0, 0x0008, counting(0x40, 16)), ihexEnd()},
     {{0x0000, concat(counting(0, 8), counting(0x40, 16))}},
     ReadOk,
     0,
     0x0008},
    {"SameAddressTwiceLaterWins",
     {ihex(0, 0x0000, counting(0, 16)), ihex(0, 0x0000, counting(0x40, 16)),
      ihex(0, 0x0010, counting(0x10, 4)), ihexEnd()},
     {{0x0000, concat(counting(0x40, 16), counting(0x10, 4))}},
     ReadOk,
     0,
     0x0000},
    {"EarlierRecordOverwrittenInTheMiddle",
     {ihex(0, 0x0010, {0xB1}), ihex(0, 0x0000, counting(0, 16)), ihex(0, 0x0010, {0xB2}),
      ihex(0, 0x0011, {0xC1}), ihex(0, 0x0004, {0x04, 0x05}), ihexEnd()},
     {{0x0000, concat(counting(0, 16), {0xB2, 0xC1})}},
     ReadOk,
     0,
     0x0010},
    {"OverlapWithTheSameBytesIsNoChange",
     {ihex(0, 0x0000, counting(0, 16)), ihex(0, 0x0004, counting(4, 4)), ihexEnd()},
     {{0x0000, counting(0, 16)}}},
    {"LastByteAtTopOfAddressSpace",
     {ihex(4, 0, {0xFF, 0xFF}), ihex(0, 0xFFF0, counting(0, 16)), ihex(4, 0, {0, 0}),
      ihex(0, 0x0000, {0x99}), ihexEnd()},
     {{0x00000000, {0x99}}, {0xFFFFFFF0, counting(0, 16)}}},

    {"BadChecksumRefused",
     {ihex(0, 0x0000, {0x01}), ":020000040000FA", ihex(0, 0x0010, {0x02}, 1), ihexEnd()},
     {},
     ReadBadChecksum,
     3},
    // "0G" would count as 00, for which the checksum EF is right.
    {"NonHexCharacterRefusedEvenWhenTheSumMatches",
     {ihex(0, 0x0000, {0x01}), ":010010000GEF", ihexEnd()},
     {},
     ReadBadCharacter,
     2},
    {"NonHexCharacterInTheChecksumRefused",
     {ihex(0, 0x0000, {0x01}), "", ":0100100000E?", ihexEnd()},
     {},
     ReadBadCharacter,
     3},
    {"NoEndRecordRefused", {ihex(0, 0x0000, {0x01})}, {}, ReadNoEndRecord, 0},
    {"EmptyTextRefused", {}, {}, ReadNoEndRecord, 0},
    {"TruncatedRecordRefused",
     {ihex(0, 0, {1}), ":1000000001020304", ihexEnd()},
     {},
     ReadBadRecordLength,
     2},
    {"RecordWithTrailingBytesRefused",
     {ihex(0, 0, {1}) + "00", ihexEnd()},
     {},
     ReadBadRecordLength,
     1},
    {"CountByteOnlyRefused", {":00", ihexEnd()}, {}, ReadBadRecordLength, 1},
    {"ShortLinearAddressRecordRefused",
     {ihex(4, 0, {0x01}), ihexEnd()},
     {},
     ReadBadAddressRecord,
     1},
    {"LongSegmentAddressRecordRefused",
     {ihex(2, 0, {1, 2, 3}), ihexEnd()},
     {},
     ReadBadAddressRecord,
     1},
    {"DataPastTheAddressSpaceRefused",
     {ihex(4, 0, {0xFF, 0xFF}), ihex(0, 0xFFF8, counting(0, 16)), ihexEnd()},
     {},
     ReadPastAddressSpace,
     2},
};

INSTANTIATE_TEST_SUITE_P(Reader, IntelHexCases, testing::ValuesIn(kHexCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IntelHexReader, BadChecksumNamesLineExpectedAndFound) {
    const std::string text =
        joinLines({ihex(0, 0, {0x01}), "", ":0100100002EE", ihexEnd()});  // the sum calls for ED
    CodeImage image;
    ReadError error;
    ASSERT_EQ(parseIntelHex(image, text, &error), -1);
    EXPECT_EQ(error.status, ReadBadChecksum);
    EXPECT_EQ(error.line, 3u);  // the empty line counts
    // 0x01 + 0x00 + 0x10 + 0x00 + 0x02 = 0x13, and 0x100 - 0x13 = 0xED is expected, while the line
    // carries 0xEE.
    EXPECT_EQ(error.expected, 0xED);
    EXPECT_EQ(error.found, 0xEE);
    // The text names the line, then the expected checksum and the one found, each in hex.
    EXPECT_EQ(describeReadError(error), "第3行: 校验和错误, 应为0xED, 实际为0xEE");
}

TEST(IntelHexReader, BadCharacterNamesLineAndCharacter) {
    // A printable bad character is quoted, and a control character is shown as its hex code.
    // Blanks are skipped, so in the last case the '-' after the blank is what gets reported.
    const struct {
        std::string line;
        const char* text;
    } cases[] = {
        {":010010000GEF", "第2行: 含非十六进制字符'G'"},
        {":01001000\x01"
         "0EF",
         "第2行: 含非十六进制字符(0x01)"},
        {":01001000 0-EF", "第2行: 含非十六进制字符'-'"},
    };
    for (const auto& c : cases) {
        CodeImage image;
        ReadError error;
        ASSERT_EQ(parseIntelHex(image, joinLines({ihex(0, 0, {1}), c.line, ihexEnd()}), &error),
                  -1);
        EXPECT_EQ(describeReadError(error), c.text);
    }
}

// \r, \n and \r\n each end a line and empty lines are skipped, so every line-end style must give
// the same image as CR LF.
TEST(IntelHexReader, AllLineEndsGiveTheSameImage) {
    const std::vector<std::string> lines = {
        ihex(4, 0, {0x00, 0x01}), ihex(0, 0x0000, counting(0, 16)),
        ihex(0, 0x0010, counting(16, 16)), ihex(0, 0x0100, counting(9, 3)), ihexEnd()};
    CodeImage reference;
    // Expects two blocks: 32 bytes at 0x10000 and 3 bytes at 0x10100, both under linear address
    // record 0x0001.
    ASSERT_EQ(parseIntelHex(reference, joinLines(lines, "\r\n")), 0);
    ASSERT_EQ(reference.blocks.size(), 2u);
    for (const char* eol : {"\r", "\n", "\n\n", "\r\n\r\n", "\n\r"}) {
        CodeImage image;
        EXPECT_EQ(parseIntelHex(image, joinLines(lines, eol)), 0) << testing::PrintToString(eol);
        EXPECT_EQ(blocksOf(image), blocksOf(reference)) << testing::PrintToString(eol);
    }
    // No line end after the end record, and a mix of all three.
    std::string mixed =
        lines[0] + "\n" + lines[1] + "\r" + lines[2] + "\r\n" + lines[3] + "\n" + lines[4];
    CodeImage image;
    EXPECT_EQ(parseIntelHex(image, mixed), 0);
    EXPECT_EQ(blocksOf(image), blocksOf(reference));
}

TEST(IntelHexReader, LineNumbersCountEveryLineEnd) {
    for (const char* eol : {"\r\n", "\r", "\n"}) {
        const std::string text = joinLines({"", ihex(0, 0, {1}), "", "", ":0100100002EE"}, eol);
        CodeImage image;
        ReadError error;
        ASSERT_EQ(parseIntelHex(image, text, &error), -1);
        // The failing record is the fifth line for every style, so \r\n counts as a single line
        // end, not two.
        EXPECT_EQ(error.line, 5u) << testing::PrintToString(eol);
    }
}

TEST(IntelHexReader, BlockLimitIsFourMebibytes) {
    // Contiguous 255-byte records up to exactly the limit, then one byte more.
    auto text = [](uint32_t bytes) {
        std::vector<std::string> lines;
        uint32_t address = 0;
        while (address < bytes) {
            // A linear address record opens the text and each 64 KiB boundary, since record
            // offsets hold only 16 bits.
            if ((address & 0xFFFF) == 0 || lines.empty())
                lines.push_back(ihex(4, 0, {uint8_t(address >> 24), uint8_t(address >> 16)}));
            const uint32_t toBoundary = 0x10000 - (address & 0xFFFF);
            // Each record holds at most 255 bytes and stops at the byte limit or the next
            // boundary. At address 0xFF00 the boundary is 0x100 away, so n is 255, then 1.
            const uint32_t n = std::min({255u, bytes - address, toBoundary});
            lines.push_back(ihex(0, uint16_t(address), counting(uint8_t(address), n)));
            address += n;
        }
        lines.push_back(ihexEnd());
        return joinLines(lines);
    };
    CodeImage image;
    ReadError error;
    // Exactly kMaxBlockBytes contiguous bytes are accepted as one block.
    EXPECT_EQ(parseIntelHex(image, text(kMaxBlockBytes), &error), 0);
    ASSERT_EQ(image.blocks.size(), 1u);
    EXPECT_EQ(image.total, kMaxBlockBytes);
    // One byte more is refused with ReadBlockTooLarge. The image reused from the first read is
    // emptied and its total reset to 0.
    EXPECT_EQ(parseIntelHex(image, text(kMaxBlockBytes + 1), &error), -1);
    EXPECT_EQ(error.status, ReadBlockTooLarge);
    EXPECT_TRUE(image.blocks.empty());
    EXPECT_EQ(image.total, 0u);
}

}  // namespace
}  // namespace bx::codedata::test
