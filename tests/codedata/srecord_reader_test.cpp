/*
 * Runs parseSRecords over a table of S-record texts. Each case expects either a block list or an
 * error status together with the line number where the error occurred. Every run starts from an
 * image holding a stale block at 0x5000. A successful parse must therefore replace the image's
 * contents, and a failed one must leave the image empty. A separate test checks that every
 * line-end style gives the same image.
 */
#include "codedata/srecord_reader.h"

#include <gtest/gtest.h>

#include "record_text.h"

namespace bx::codedata::test {
namespace {

// status defaults to ReadOk and line to 0. Error cases also give the line number, counted from 1.
struct SrecCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<Block> blocks;
    int status = ReadOk;
    uint32_t line = 0;
};

class SRecordCases : public testing::TestWithParam<SrecCase> {};

TEST_P(SRecordCases, GiveTheExpectedBlocksOrError) {
    const SrecCase& c = GetParam();
    CodeImage image;
    image.blocks.push_back({0x5000, {1, 2, 3}});
    ReadError error;
    // The lines are joined with CR LF by default.
    const int result = parseSRecords(image, joinLines(c.lines), &error);
    EXPECT_EQ(error.status, c.status) << describeReadError(error);
    if (c.status == ReadOk) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(blocksOf(image), c.blocks);
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(error.line, c.line);
        EXPECT_TRUE(image.blocks.empty());
    }
}

// Worked examples from the cases follow. In "s10500100102E7" the count 05 covers 2 address bytes,
// 2 data bytes and the checksum. The sum 05+00+10+01+02 is 0x18, whose complement is E7. 0xFFF0
// plus 16 bytes reaches 0x10000, so the S2 record continues the same block. An S2 count of 02
// cannot hold 3 address bytes. The count 0x13 claims 19 bytes while far fewer follow. 0xFFFFFFFE
// plus 3 bytes passes 2^32.
const SrecCase kSrecCases[] = {
    {"S1S2S3AddressWidths",
     {srec('1', 0x1234, {0x01, 0x02}), srec('2', 0x123456, {0x03}), srec('3', 0x89ABCDEF, {0x04})},
     {{0x1234, {0x01, 0x02}}, {0x123456, {0x03}}, {0x89ABCDEF, {0x04}}}},
    {"AdjacentRecordsOfDifferentWidthsChain",
     {srec('1', 0xFFF0, counting(0, 16)), srec('2', 0x10000, counting(16, 4))},
     {{0xFFF0, counting(0, 20)}}},
    {"DescendingRecordsGiveAscendingBlocks",
     {srec('1', 0x0100, {0xAA}), srec('1', 0x0010, counting(16, 16)),
      srec('1', 0x0000, counting(0, 16))},
     {{0x0000, counting(0, 32)}, {0x0100, {0xAA}}}},
    {"HeaderCountAndEndRecordsIgnored",
     {srec('0', 0, {'h', 'd', 'r'}), srec('1', 0x0000, {0x01}), srec('5', 0x0001, {}),
      srec('9', 0x0000, {}), srec('8', 0x000000, {}), srec('7', 0x00000000, {}),
      srec('1', 0x0001, {0x02})},
     {{0x0000, {0x01, 0x02}}}},
    {"OnlyHeaderAndEndGiveEmptyImage", {srec('0', 0, {'x'}), srec('9', 0, {})}, {}},
    {"EmptyTextGivesEmptyImage", {}, {}},
    {"ByteOrderMarkBeforeTheFirstRecord",
     {"\xEF\xBB\xBF" + srec('1', 0x0010, {0x05})},
     {{0x0010, {0x05}}}},
    {"LowerCaseTypeLetterAndDigits", {"s10500100102E7"}, {{0x0010, {0x01, 0x02}}}},
    {"RecordsWithoutDataSkipped",
     {srec('1', 0x0020, {}), srec('1', 0x0010, {0x05})},
     {{0x0010, {0x05}}}},
    {"OtherLinesSkipped", {"; note", "Sx12", "S", ":00000001FF", srec('1', 0, {7})}, {{0, {7}}}},
    {"OverlappingRecordsLaterWins",
     {srec('1', 0x0000, counting(0, 8)), srec('1', 0x0004, counting(0x40, 8))},
     {{0x0000, {0, 1, 2, 3, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}}}},

    {"BadDataChecksumRefused", {srec('1', 0, {1}), srec('1', 1, {2}, 1)}, {}, ReadBadChecksum, 2},
    {"BadHeaderChecksumRefused",
     {srec('0', 0, {'a'}, -1), srec('1', 0, {1})},
     {},
     ReadBadChecksum,
     1},
    {"BadEndRecordChecksumRefused",
     {srec('1', 0, {1}), srec('9', 0, {}, 3)},
     {},
     ReadBadChecksum,
     2},
    // "0G" would count as 00, for which the checksum EB is right.
    {"NonHexCharacterRefusedEvenWhenTheSumMatches",
     {srec('1', 0, {1}), "S10400100GEB"},
     {},
     ReadBadCharacter,
     2},
    {"NonHexCharacterInAHeaderRefused", {"S0030000G?", srec('1', 0, {1})}, {}, ReadBadCharacter, 1},
    {"TruncatedRecordRefused", {srec('1', 0, {1}), "S1130000010203"}, {}, ReadBadRecordLength, 2},
    {"CountTooSmallForAddressRefused", {"S2020000FD"}, {}, ReadBadRecordLength, 1},
    {"DataPastTheAddressSpaceRefused",
     {srec('3', 0xFFFFFFFE, {1, 2, 3})},
     {},
     ReadPastAddressSpace,
     1},
};

// The third argument names each instance after its case, so every name must be unique and usable
// as a gtest name.
INSTANTIATE_TEST_SUITE_P(Reader, SRecordCases, testing::ValuesIn(kSrecCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SRecordReader, AllLineEndsGiveTheSameImage) {
    const std::vector<std::string> lines = {srec('0', 0, {'a'}), srec('1', 0x0000, counting(0, 16)),
                                            srec('1', 0x0010, counting(16, 16)),
                                            srec('2', 0x020000, {0x55}), srec('9', 0, {})};
    CodeImage reference;
    // The two touching 16-byte records join into one block of 32 bytes, and the S2 byte forms a
    // separate block. The header and end records add nothing.
    ASSERT_EQ(parseSRecords(reference, joinLines(lines, "\r\n")), 0);
    ASSERT_EQ(blocksOf(reference),
              (std::vector<Block>{{0x0000, counting(0, 32)}, {0x20000, {0x55}}}));
    // A lone CR, a lone LF, CR LF followed by an empty line, and LF CR must all split the text the
    // same way. The extra empty lines they produce add no blocks.
    for (const char* eol : {"\r", "\n", "\r\n\n", "\n\r"}) {
        CodeImage image;
        EXPECT_EQ(parseSRecords(image, joinLines(lines, eol)), 0);
        EXPECT_EQ(blocksOf(image), blocksOf(reference)) << testing::PrintToString(eol);
    }
}

}  // namespace
}  // namespace bx::codedata::test
