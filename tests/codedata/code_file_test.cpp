#include "codedata/code_file.h"

#include <gtest/gtest.h>

#include "record_text.h"

namespace bx::codedata::test {
namespace {

class CodeFile : public testing::Test {
  protected:
    TempDir dir;
    const std::string hexText = joinLines({ihex(0, 0x0100, {0xA1, 0xA2}), ihexEnd()});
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
        EXPECT_EQ(image.total, c.blocks.empty() ? 0u : uint32_t(c.blocks[0].bytes.size()));
    }
}

TEST_F(CodeFile, SRecordTextInAHexFileFailsForWantOfAnEndRecord) {
    const std::string path = dir.file("srec.hex");
    writeFile(path, srecText);
    CodeImage image;
    ReadError error;
    EXPECT_FALSE(readCodeFile(image, path, &error));
    EXPECT_EQ(error.status, ReadNoEndRecord);
}

TEST_F(CodeFile, FailuresLeaveTheImageEmpty) {
    const std::string bad = dir.file("bad.hex");
    writeFile(bad, joinLines({ihex(0, 0, {1}), ihex(0, 1, {2}, 5), ihexEnd()}));
    struct Case {
        std::string path;
        int status;
        uint32_t line;
    };
    const Case cases[] = {
        {dir.file("missing.hex"), ReadCannotOpen, 0},
        {dir.path(), ReadCannotOpen, 0},  // a directory
        {bad, ReadBadChecksum, 2},
    };
    for (const Case& c : cases) {
        CodeImage image;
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
    EXPECT_TRUE(loadRawBinary(image, empty, 0, &error));
    EXPECT_TRUE(image.blocks.empty());
    EXPECT_TRUE(loadRawBinary(image, atLimit, 0, &error));
    EXPECT_EQ(image.total, kMaxBlockBytes);
    EXPECT_FALSE(loadRawBinary(image, overLimit, 0, &error));
    EXPECT_EQ(error.status, ReadBlockTooLarge);
    EXPECT_FALSE(loadRawBinary(image, dir.file("missing.bin"), 0, &error));
    EXPECT_EQ(error.status, ReadCannotOpen);
}

TEST(CodeFileNames, ExtensionIsTakenFromTheFileName) {
    EXPECT_EQ(fileExtension("/a/b/code.s19"), "s19");
    EXPECT_EQ(fileExtension("/a.mot/code"), "");
    EXPECT_EQ(fileExtension("code.tar.hex"), "hex");
    EXPECT_TRUE(isSRecordExtension("Mot"));
    EXPECT_FALSE(isSRecordExtension("s28"));
    EXPECT_TRUE(isRawBinaryExtension("BIN"));
}

}  // namespace
}  // namespace bx::codedata::test
