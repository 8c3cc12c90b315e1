/*
 * Tests the Intel HEX and S-record text writers and writeImageFile, which picks a format from the
 * path's extension. Fixed-text checks pin down address records and record types. A seeded random
 * round-trip runs each text format through its matching reader and expects the same blocks back.
 * File tests write into a temporary directory and read back with readCodeFile or loadRawBinary.
 * Binary output begins at the lowest address, and it is refused when it would span too far,
 * leaving any existing file untouched.
 */
#include "codedata/image_writers.h"

#include <gtest/gtest.h>

#include <random>

#include "codedata/code_file.h"
#include "codedata/intel_hex_reader.h"
#include "codedata/srecord_reader.h"
#include "record_text.h"

namespace bx::codedata::test {
namespace {

TEST(ImageWriters, IntelHexText) {
    const CodeImage image = imageOf({{0x0010, {0x01, 0x02}}, {0x2FFFF, {0xAA, 0xBB}}});
    // The block at 0x10 needs no address record because the upper address is still 0. The block at
    // 0x2FFFF crosses a 64 KiB boundary, so the writer emits a linear address record for 0x0002
    // and the byte at offset 0xFFFF, then a record for 0x0003 and the byte at offset 0x0000. Every
    // line ends in CR LF.
    EXPECT_EQ(formatIntelHex(image),
              ":020010000102EB\r\n"
              ":020000040002F8\r\n"
              ":01FFFF00AA57\r\n"
              ":020000040003F7\r\n"
              ":01000000BB44\r\n"
              ":00000001FF\r\n");
    // An image with no blocks still gets the end-of-file record, so the output is never empty.
    EXPECT_EQ(formatIntelHex(CodeImage{}), ":00000001FF\r\n");
}

TEST(ImageWriters, SRecordAddressWidthFollowsTheHighestAddress) {
    // An S0 header and an S9 end record frame the data; with 0x1234 as the highest address the
    // data goes in 16-bit S1 records.
    EXPECT_EQ(formatSRecords(imageOf({{0x1234, {0x01}}})),
              "S0030000FC\r\nS104123401B4\r\nS9030000FC\r\n");
    // The highest address decides the record type for the whole file: up to 0xFFFF gives S1/S9, up
    // to 0xFFFFFF gives S2/S8, and anything higher gives S3/S7.
    const struct {
        uint32_t start;
        const char* data;
        const char* end;
    } cases[] = {
        {0xFFFF, "S1", "S9"},
        {0x10000, "S2", "S8"},
        {0xFFFFFF, "S2", "S8"},
        {0x1000000, "S3", "S7"},
    };
    for (const auto& c : cases) {
        // A byte at 0 plus one at c.start makes c.start the highest address. Each type is searched
        // for right after a line end, so it is matched only at the start of a record.
        const std::string text = formatSRecords(imageOf({{0x0, {1}}, {c.start, {2}}}));
        EXPECT_NE(text.find(std::string("\r\n") + c.data), std::string::npos)
            << std::hex << c.start;
        EXPECT_NE(text.find(std::string("\r\n") + c.end), std::string::npos) << std::hex << c.start;
    }
}

// Blocks that neither touch nor overlap, so reading back gives them as they are.
CodeImage randomImage(std::mt19937& random) {
    // Every gap is at least 1 byte, so blocks never touch and a reader gives them back as separate
    // blocks.
    std::uniform_int_distribution<uint32_t> gap(1, 0x30000), length(1, 700), value(0, 255);
    std::vector<Block> blocks;
    // The largest reach is about 0x20000 + 6 * (700 + 0x30000), roughly 0x141000, so random blocks
    // stay far below the optional block at 0xFFFFFFF0.
    uint64_t address = std::uniform_int_distribution<uint32_t>(0, 0x20000)(random);
    const int count = 1 + int(random() % 6);
    for (int i = 0; i < count; ++i) {
        Block block{uint32_t(address), Bytes(length(random))};
        for (uint8_t& b : block.bytes) b = uint8_t(value(random));
        address += block.bytes.size() + gap(random);
        blocks.push_back(std::move(block));
    }
    if (random() % 2) blocks.push_back({0xFFFFFFF0, counting(7, 16)});  // the very top
    return imageOf(blocks);
}

TEST(ImageWriters, TextFormatsReadBackToTheSameBlocks) {
    // A fixed seed makes all 40 rounds use the same images on every run.
    std::mt19937 random(77);
    for (int round = 0; round < 40; ++round) {
        const CodeImage image = randomImage(random);
        CodeImage hex, srec;
        ReadError error;
        // Both readers return 0 on success; on failure the described read error is printed.
        ASSERT_EQ(parseIntelHex(hex, formatIntelHex(image), &error), 0) << describeReadError(error);
        EXPECT_EQ(blocksOf(hex), blocksOf(image)) << "round " << round;
        ASSERT_EQ(parseSRecords(srec, formatSRecords(image), &error), 0)
            << describeReadError(error);
        EXPECT_EQ(blocksOf(srec), blocksOf(image)) << "round " << round;
    }
}

// Gives each test its own temporary directory for the files it writes.
class WriteFile : public testing::Test {
  protected:
    TempDir dir;
};

TEST_F(WriteFile, FormatByExtension) {
    const CodeImage image = imageOf({{0x100, {1, 2}}});
    // Extension matching ignores case (HXF, MOT) and covers several hex and S-record spellings
    // plus raw binary.
    for (const char* name : {"o.hex", "o.HXF", "o.hxb", "o.s19", "o.MOT", "o.bin"}) {
        const std::string path = dir.file(name);
        ASSERT_EQ(writeImageFile(image, path, 0xFF), WriteOk) << name;
        CodeImage back;
        if (imageFormatForPath(path) == FormatBinary) {
            // A raw binary carries no addresses, so it is loaded back at 0x100, the block's own
            // start.
            ASSERT_TRUE(loadRawBinary(back, path, 0x100));
        } else {
            ReadError error;
            ASSERT_TRUE(readCodeFile(back, path, &error)) << name << describeReadError(error);
        }
        EXPECT_EQ(blocksOf(back), blocksOf(image)) << name;
    }
    EXPECT_EQ(writeImageFile(image, dir.file("o.txt"), 0xFF), WriteUnknownFormat);
    // A path into a directory that does not exist makes the write fail.
    EXPECT_EQ(writeImageFile(image, dir.file("none/o.hex"), 0xFF), WriteFailed);
}

TEST_F(WriteFile, BinaryRunsFromTheLowestAddressWithGapsFilled) {
    const std::string path = dir.file("o.bin");
    // These blocks overlap at 0x1001-0x1002. The expected file keeps the 0x1000 block's 1s there
    // and fills the unused 0x1003 with the 0x00 fill byte. It also begins at the lowest address,
    // 0x1000, rather than at 0.
    const CodeImage image = imageOf({{0x1004, {4, 4}}, {0x1000, {1, 1, 1}}, {0x1001, {7, 7}}});
    ASSERT_EQ(writeImageFile(image, path, 0x00), WriteOk);
    EXPECT_EQ(readWholeFile(path), std::string("\x01\x01\x01\x00\x04\x04", 6));
    // An image with no blocks writes an empty file rather than failing.
    ASSERT_EQ(writeImageFile(CodeImage{}, path, 0x00), WriteOk);
    EXPECT_EQ(readWholeFile(path), "");
}

TEST_F(WriteFile, BinaryOfFarApartBlocksRefused) {
    const std::string path = dir.file("far.bin");
    writeFile(path, "old");
    // Bytes at 0 and at kMaxBinarySpan need kMaxBinarySpan + 1 bytes of file, which is refused;
    // the earlier file must still read "old".
    const CodeImage image = imageOf({{0x0, {1}}, {uint32_t(kMaxBinarySpan), {2}}});
    EXPECT_EQ(writeImageFile(image, path, 0xFF), WriteBinaryTooLong);
    EXPECT_EQ(readWholeFile(path), "old");
}

}  // namespace
}  // namespace bx::codedata::test
