/*
 * Tests that turn Intel HEX files into sealed firmware files with makeFirmwareFile and read them
 * back with readFirmwareFile. Each test writes HEX text from address-tagged runs into its own
 * scratch directory and makes the firmware file at one fixed output path. It then checks the
 * outcome code and message, the file size and the opened content. Accepted images start at
 * kFirmwareStart and are preceded by 16 bytes of 0xFF. A refused input must leave no output file,
 * and damaged or oddly sized sealed files must be refused on reading.
 */
#include "firmware/firmware_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "seal/sealed_file.h"
#include "test_files.h"

namespace bx::firmware {
namespace {

using seal::readSealedFile;
using seal::SealedOk;
using seal::writeSealedFile;

using Bytes = std::vector<uint8_t>;
using test::HexRun;

class FirmwareFile : public ::testing::Test {
  protected:
    // Each call writes a new numbered file (fw1.hex, fw2.hex, ...), so later cases in one test
    // never overwrite a HEX file made earlier.
    std::string hex(const std::vector<HexRun>& runs) {
        const std::string path = dir.file("fw" + std::to_string(++count) + ".hex");
        EXPECT_TRUE(test::writeText(path, test::intelHex(runs)));
        return path;
    }
    // Every case in a test writes to this same path, so a file left behind by one case stays
    // visible to the checks of the next.
    std::string out() const { return dir.file("out.binbx"); }
    bool outExists() const { return std::filesystem::exists(out()); }

    test::ScratchDir dir;
    int count = 0;
};

// Sizes of the made file for images at 0x08006000: content = image + 16
// rounded up to a multiple of 8, file = content + 4.
TEST_F(FirmwareFile, SizesOfAcceptedImages) {
    struct Case {
        size_t image, content;
    };
    // Worked sizes: 100+16=116 rounds up to 120; 1+16=17 and 8+16=24 both give 24;
    // 0x1A000+16=0x1A010 is already a multiple of 8. Each case seeds the pattern with its own
    // size, so the images differ.
    for (const Case& c : {Case{100, 120}, Case{1, 24}, Case{8, 24}, Case{0x1A000, 0x1A010}}) {
        const Bytes image = test::patternBytes(c.image, uint32_t(c.image));
        const FirmwareOutcome made = makeFirmwareFile(hex({{kFirmwareStart, image}}), out());
        ASSERT_EQ(made.code, FirmwareOk) << c.image;
        EXPECT_EQ(made.message, "输出到" + out() + "成功!!");
        // The file on disk holds four bytes more than the content that readFirmwareFile returns.
        EXPECT_EQ(test::readBytes(out()).size(), c.content + 4) << c.image;

        Bytes content;
        ASSERT_EQ(readFirmwareFile(out(), content), FirmwareOk);
        ASSERT_EQ(content.size(), c.content);
        // Only the header room and the image are compared; the padding after the image is not
        // checked here.
        EXPECT_EQ(Bytes(content.begin(), content.begin() + 16), Bytes(16, 0xFF));
        EXPECT_EQ(Bytes(content.begin() + 16, content.begin() + 16 + long(c.image)), image);
    }
}

// The file is sealed cipher text: its first block is the header room (all
// 0xFF) enciphered under "QZLMR406", a known answer of the cipher.
TEST_F(FirmwareFile, ContentIsEncipheredUnderTheFirmwareKey) {
    // The image bytes do not matter here, because only the first two enciphered blocks, which come
    // from the header room, are compared.
    ASSERT_EQ(makeFirmwareFile(hex({{kFirmwareStart, Bytes(100, 0xA5)}}), out()).code, FirmwareOk);
    Bytes content;
    ASSERT_EQ(readSealedFile(out(), true, content), SealedOk);
    const Bytes firstBlock = {0x79, 0x2D, 0xF9, 0x33, 0xF8, 0xDC, 0x15, 0x76};
    EXPECT_EQ(Bytes(content.begin(), content.begin() + 8), firstBlock);
    // Both blocks come from the same eight 0xFF bytes, so the test also requires that equal plain
    // blocks give equal cipher blocks, with no chaining between them.
    EXPECT_EQ(Bytes(content.begin() + 8, content.begin() + 16), firstBlock);
}

TEST_F(FirmwareFile, RefusedImages) {
    struct Case {
        const char* what;
        std::vector<HexRun> runs;
        int code;
        const char* message;
    };
    // 0x1A001 is one byte more than the largest image accepted above (0x1A000). The gap case
    // leaves 600 bytes between the runs, which is more than the 512 allowed in the next test. "no
    // data" is a HEX file holding only the end record.
    const Case cases[] = {
        {"one byte too long",
         {{kFirmwareStart, Bytes(0x1A001, 1)}},
         FirmwareBadAddress,
         "数据地址错误!!"},
        {"wrong start", {{kFirmwareStart + 1, Bytes(64, 1)}}, FirmwareBadAddress, "数据地址错误!!"},
        {"600-byte gap",
         {{kFirmwareStart, Bytes(64, 1)}, {kFirmwareStart + 64 + 600, Bytes(64, 2)}},
         FirmwareNotOneBlock,
         "数据错误!!"},
        {"no data", {}, FirmwareNotOneBlock, "数据错误!!"},
    };
    for (const Case& c : cases) {
        const FirmwareOutcome made = makeFirmwareFile(hex(c.runs), out());
        EXPECT_EQ(made.code, c.code) << c.what;
        EXPECT_EQ(made.message, c.message) << c.what;
        // A refusal must not create out.binbx, which is also why the shared output path would
        // carry a failure over into later cases.
        EXPECT_FALSE(outExists()) << c.what;
    }
}

TEST_F(FirmwareFile, GapOfUpTo512BytesIsFilledWithFF) {
    const Bytes a = test::patternBytes(64, 1), b = test::patternBytes(40, 2);
    const FirmwareOutcome made =
        makeFirmwareFile(hex({{kFirmwareStart, a}, {kFirmwareStart + 64 + 500, b}}), out());
    ASSERT_EQ(made.code, FirmwareOk);
    Bytes content;
    ASSERT_EQ(readFirmwareFile(out(), content), FirmwareOk);
    Bytes expected(16, 0xFF);
    expected.insert(expected.end(), a.begin(), a.end());
    // Expected plain content: 16 + 64 + 500 + 40 = 620 bytes.
    expected.insert(expected.end(), 500, 0xFF);
    expected.insert(expected.end(), b.begin(), b.end());
    // Worked example: (620 + 7) / 8 * 8 = 624, so four padding bytes follow the data; they are not
    // compared.
    ASSERT_EQ(content.size(), (expected.size() + 7) / 8 * 8);
    EXPECT_EQ(Bytes(content.begin(), content.begin() + long(expected.size())), expected);
}

TEST_F(FirmwareFile, InputAndOutputFailures) {
    // An empty path is refused with FirmwareNoHex before any file is opened.
    FirmwareOutcome made = makeFirmwareFile("", out());
    EXPECT_EQ(made.code, FirmwareNoHex);
    EXPECT_EQ(made.message, "请选择固件HEX文件!!");

    const std::string missing = dir.file("missing.hex");
    made = makeFirmwareFile(missing, out());
    EXPECT_EQ(made.code, FirmwareHexLoadFailed);
    EXPECT_EQ(made.message, "加载" + missing + "失败!!");
    // The detail joins the path and the system's error text.
    EXPECT_EQ(made.detail, missing + ": No such file or directory");

    const std::string noEnd = dir.file("noend.hex");
    // A single well-formed data record (count 01, checksum FF) with no end record still counts as
    // a failed load.
    ASSERT_TRUE(test::writeText(noEnd, ":0100000000FF\r\n"));
    EXPECT_EQ(makeFirmwareFile(noEnd, out()).code, FirmwareHexLoadFailed);

    // The directory no/dir does not exist inside the scratch directory, so only the write step can
    // fail.
    made = makeFirmwareFile(hex({{kFirmwareStart, Bytes(8, 1)}}), dir.file("no/dir/x.binbx"));
    EXPECT_EQ(made.code, FirmwareWriteFailed);
    EXPECT_EQ(made.message, "生成失败");
    EXPECT_EQ(made.detail, dir.file("no/dir/x.binbx") + ": No such file or directory");
}

TEST_F(FirmwareFile, ReadingRefusesDamagedFiles) {
    ASSERT_EQ(makeFirmwareFile(hex({{kFirmwareStart, Bytes(100, 3)}}), out()).code, FirmwareOk);
    Bytes file = test::readBytes(out());
    Bytes content;
    // The first, a middle and the last byte are each raised by one, wrapping at 0xFF. Every such
    // change must be refused.
    for (size_t at : {size_t(0), size_t(50), file.size() - 1}) {
        Bytes damaged = file;
        damaged[at] += 1;
        ASSERT_TRUE(test::writeBytes(out(), damaged));
        EXPECT_EQ(readFirmwareFile(out(), content), FirmwareFileLoadFailed) << at;
        // A refused read must leave the output vector empty.
        EXPECT_TRUE(content.empty());
    }
    // Intact sums around contents that are no whole number of blocks.
    for (size_t length : {size_t(0), size_t(8), size_t(21)}) {
        const Bytes odd(length, 0);
        // These files come straight from writeSealedFile, so their sums are intact. Even so,
        // contents of 0, 8 or 21 bytes must still be refused as firmware files.
        ASSERT_EQ(writeSealedFile(odd.data(), odd.size(), out(), true), SealedOk);
        EXPECT_EQ(readFirmwareFile(out(), content), FirmwareFileLoadFailed) << length;
    }
    // A file that does not exist gives the same code as a damaged one.
    EXPECT_EQ(readFirmwareFile(dir.file("none.binbx"), content), FirmwareFileLoadFailed);
}

}  // namespace
}  // namespace bx::firmware
