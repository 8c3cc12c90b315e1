/*
 * Exercises the code-file loader. The file extension chooses the reader: s19 and mot in any case
 * pick S-records, and everything else, even no extension, picks Intel HEX. Files are read in parts
 * that must give the same blocks and errors as parsing the whole text at once. Every failure
 * leaves the image empty, with no name and a total of zero. Raw binaries become one block at a
 * given address. The fixture gives each test a temp dir and two small valid texts.
 */
#include "codedata/code_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "codedata/intel_hex_reader.h"
#include "codedata/srecord_reader.h"
#include "record_text.h"

namespace bx::codedata::test {
namespace {

class CodeFile : public testing::Test {
  protected:
    TempDir dir;
    // One two-byte data record at 0x100, followed by the end record.
    const std::string hexText = joinLines({ihex(0, 0x0100, {0xA1, 0xA2}), ihexEnd()});
    // A header record, one data byte at 0x200, and the S9 end record. Only the data record yields
    // a block.
    const std::string srecText =
        joinLines({srec('0', 0, {'h'}), srec('1', 0x0200, {0xB1}), srec('9', 0, {})});
};

TEST_F(CodeFile, ExtensionPicksTheReader) {
    struct Case {
        const char* name;
        const std::string* text;
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        {"a.hex", &hexText, {{0x0100, {0xA1, 0xA2}}}},
        {"a.hxf", &hexText, {{0x0100, {0xA1, 0xA2}}}},
        {"a.hxb", &hexText, {{0x0100, {0xA1, 0xA2}}}},
        {"A.HEX", &hexText, {{0x0100, {0xA1, 0xA2}}}},
        {"noextension", &hexText, {{0x0100, {0xA1, 0xA2}}}},
        {"a.s19", &srecText, {{0x0200, {0xB1}}}},
        {"a.mot", &srecText, {{0x0200, {0xB1}}}},
        {"a.S19", &srecText, {{0x0200, {0xB1}}}},
        {"a.MOT", &srecText, {{0x0200, {0xB1}}}},
        {"hex.mot", &hexText, {}},  // Intel HEX syntax read as S-records: nothing in it
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        writeFile(path, *c.text);
        CodeImage image;
        ReadError error;
        ASSERT_TRUE(readCodeFile(image, path, &error))
            << c.name << ": " << describeReadError(error);
        EXPECT_EQ(blocksOf(image), c.blocks) << c.name;
        EXPECT_EQ(image.sourceName, path);
        // Every case holds at most one block, so the total is that block's size, or zero when
        // nothing was read.
        EXPECT_EQ(image.total, c.blocks.empty() ? 0u : uint32_t(c.blocks[0].bytes.size()));
    }
}

// Files are read a part at a time: large files with every kind of line end
// and long lines load exactly as their whole text parses, and a refusal far
// into the file names its line.
TEST_F(CodeFile, LargeFilesReadInPartsGiveWhatTheWholeTextGives) {
    std::mt19937 random(31);
    const char* eols[] = {"\r\n", "\r", "\n"};
    for (int round = 0; round < 6; ++round) {
        const bool srecords = round % 2 == 1;
        std::string text;
        // A type-4 record with 00 01 sets the upper address to 0x0001. HEX data therefore lands at
        // 0x10000+address, the same place the S2 records use.
        if (!srecords) text += ihex(4, 0, {0x00, 0x01}) + "\r\n";
        // Below 64 KiB: 3000 records of at most 16 bytes, downwards from
        // 0xF000 or upwards from 0x100.
        uint32_t address = round < 2 ? 0xF000 : 0x100;
        for (int i = 0; i < 3000; ++i) {
            const Bytes data = counting(uint8_t(random()), 1 + random() % 16);
            // Going downwards, the address is lowered before writing, so each record ends exactly
            // where the previous one began.
            address = round < 2 ? address - uint32_t(data.size()) : address;
            text +=
                srecords ? srec('2', 0x10000 + address, data) : ihex(0, uint16_t(address), data);
            if (round >= 2) address += uint32_t(data.size()) + (random() % 50 == 0 ? 7 : 0);
            text += eols[random() % 3];
            // A non-record line far longer than any record, which both readers must skip the same
            // way.
            if (random() % 500 == 0) text += std::string(1500, ';') + "\n";  // a long other line
        }
        if (!srecords) text += ihexEnd();
        if (round >= 4) {
            // A bad record in the middle: its line is named.
            const size_t at = text.find(srecords ? "\nS2" : "\n:", text.size() / 2) + 1;
            // The character before the line end is the last checksum digit. Any digit other than
            // '0' becomes '0', and '0' becomes '1', so the checksum is always wrong.
            char& last = text[text.find_first_of("\r\n", at) - 1];
            last = last == '0' ? '1' : '0';
        }
        const std::string path = dir.file(srecords ? "big.s19" : "big.hex");
        writeFile(path, text);
        CodeImage whole, parts;
        ReadError wholeError, partsError;
        const int parsed = srecords ? parseSRecords(whole, text, &wholeError)
                                    : parseIntelHex(whole, text, &wholeError);
        // readCodeFile returns true exactly when the whole-text parse returned 0.
        EXPECT_EQ(readCodeFile(parts, path, &partsError), parsed == 0) << round;
        EXPECT_EQ(partsError.status, wholeError.status) << round;
        // Equal line numbers show that line counting carries across parts and treats CR, LF and
        // CRLF alike.
        EXPECT_EQ(partsError.line, wholeError.line) << round;
        EXPECT_EQ(blocksOf(parts), blocksOf(whole)) << round;
        if (round >= 4) {
            EXPECT_EQ(wholeError.status, ReadBadChecksum) << round;
        }
    }
}

TEST_F(CodeFile, OverlappingRecordsAreReportedWithTheLaterBytesKept) {
    const std::string path = dir.file("overlap.hex");
    // The byte 0x08 at 0x1008 equals what is already there, so the first differing address is
    // 0x1009.
    writeFile(path, joinLines({ihex(0, 0x1000, counting(0, 16)), ihex(0, 0x1008, {0x08, 0x99}),
                               ihexEnd()}));
    CodeImage image;
    ReadError error;
    ASSERT_TRUE(readCodeFile(image, path, &error));
    Bytes expected = counting(0, 16);
    expected[9] = 0x99;
    EXPECT_EQ(blocksOf(image), (std::vector<Block>{{0x1000, expected}}));
    EXPECT_TRUE(error.overlap);
    EXPECT_EQ(error.overlapAddress, 0x1009u);
    EXPECT_EQ(describeOverlap(error),
              "警告: 数据记录重叠且内容不同, 首个重叠地址0x1009, 以文件中靠后的记录为准");
}

TEST_F(CodeFile, SRecordTextInAHexFileFailsForWantOfAnEndRecord) {
    const std::string path = dir.file("srec.hex");
    // The S-record lines hold no HEX end record, so reading as Intel HEX ends without one.
    writeFile(path, srecText);
    CodeImage image;
    ReadError error;
    EXPECT_FALSE(readCodeFile(image, path, &error));
    EXPECT_EQ(error.status, ReadNoEndRecord);
}

TEST_F(CodeFile, FailuresLeaveTheImageEmpty) {
    const std::string bad = dir.file("bad.hex");
    writeFile(bad, joinLines({ihex(0, 0, {1}), ihex(0, 1, {2}, 5), ihexEnd()}));
    const std::string fifo = dir.file("fifo.hex");  // nobody writes to it
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int status;
        uint32_t line;
    };
    const Case cases[] = {
        {dir.file("missing.hex"), ReadCannotOpen, 0},
        {dir.path(), ReadCannotOpen, 0},  // a directory
        {fifo, ReadCannotOpen, 0},        // refused at once, not waited on
        {bad, ReadBadChecksum, 2},
    };
    for (const Case& c : cases) {
        CodeImage image;
        // Pre-filled block, name and total, so each failure case can show that all three are
        // cleared.
        image.blocks.push_back({0, {1}});
        image.sourceName = "old";
        image.total = 1;
        ReadError error;
        EXPECT_FALSE(readCodeFile(image, c.path, &error)) << c.path;
        EXPECT_EQ(error.status, c.status) << c.path;
        EXPECT_EQ(error.line, c.line) << c.path;
        EXPECT_TRUE(image.blocks.empty());
        EXPECT_TRUE(image.sourceName.empty());
        EXPECT_EQ(image.total, 0u);
    }
}

TEST_F(CodeFile, SizeLimitIsTenMebibytes) {
    // Valid records padded with a non-record line to the exact size.
    auto padded = [&](size_t size) {
        std::string text = hexText;
        // Two bytes are left for the CRLF, so the text is exactly size bytes long.
        text.append(size - text.size() - 2, 'x');
        text += "\r\n";
        return text;
    };
    const std::string atLimit = dir.file("limit.hex"), overLimit = dir.file("over.hex");
    writeFile(atLimit, padded(kMaxCodeFileBytes));
    writeFile(overLimit, padded(kMaxCodeFileBytes + 1));
    CodeImage image;
    ReadError error;
    EXPECT_TRUE(readCodeFile(image, atLimit, &error));
    // The padding line is not a record, so only the two data bytes count.
    EXPECT_EQ(image.total, 2u);
    EXPECT_FALSE(readCodeFile(image, overLimit, &error));
    EXPECT_EQ(error.status, ReadTooLarge);
}

TEST_F(CodeFile, RawBinaryBecomesOneBlockAtTheGivenAddress) {
    const std::string path = dir.file("code.bin");
    writeFile(path, std::string("\x01\x02\x03", 3));
    CodeImage image;
    ReadError error;
    ASSERT_TRUE(loadRawBinary(image, path, 0x8000, &error));
    EXPECT_EQ(blocksOf(image), (std::vector<Block>{{0x8000, {1, 2, 3}}}));
    EXPECT_EQ(image.total, 3u);
    // Raw binaries get no source name, unlike the text formats.
    EXPECT_TRUE(image.sourceName.empty());

    // The last byte may sit at 0xFFFFFFFF, not beyond.
    EXPECT_TRUE(loadRawBinary(image, path, 0xFFFFFFFD, &error));
    EXPECT_FALSE(loadRawBinary(image, path, 0xFFFFFFFE, &error));
    EXPECT_EQ(error.status, ReadPastAddressSpace);
    EXPECT_TRUE(image.blocks.empty());
}

TEST_F(CodeFile, RawBinaryLimits) {
    const std::string empty = dir.file("empty.bin"), atLimit = dir.file("limit.bin"),
                      overLimit = dir.file("over.bin");
    writeFile(empty, "");
    writeFile(atLimit, std::string(kMaxBlockBytes, '\x5A'));
    writeFile(overLimit, std::string(kMaxBlockBytes + 1, '\x5A'));
    CodeImage image;
    ReadError error;
    // An empty file succeeds and adds no block.
    EXPECT_TRUE(loadRawBinary(image, empty, 0, &error));
    EXPECT_TRUE(image.blocks.empty());
    EXPECT_TRUE(loadRawBinary(image, atLimit, 0, &error));
    EXPECT_EQ(image.total, kMaxBlockBytes);
    EXPECT_FALSE(loadRawBinary(image, overLimit, 0, &error));
    // The raw-binary limit is the block limit, reported as ReadBlockTooLarge, not the file-size
    // ReadTooLarge.
    EXPECT_EQ(error.status, ReadBlockTooLarge);
    EXPECT_FALSE(loadRawBinary(image, dir.file("missing.bin"), 0, &error));
    EXPECT_EQ(error.status, ReadCannotOpen);
}

TEST(CodeFileNames, ExtensionIsTakenFromTheFileName) {
    EXPECT_EQ(fileExtension("/a/b/code.s19"), "s19");
    // A dot in a directory name does not count; only the last path component is looked at.
    EXPECT_EQ(fileExtension("/a.mot/code"), "");
    EXPECT_EQ(fileExtension("code.tar.hex"), "hex");
    EXPECT_TRUE(isSRecordExtension("Mot"));
    // Only the listed S-record extensions match, in any case; s28 is not one of them.
    EXPECT_FALSE(isSRecordExtension("s28"));
    EXPECT_TRUE(isRawBinaryExtension("BIN"));
}

}  // namespace
}  // namespace bx::codedata::test
