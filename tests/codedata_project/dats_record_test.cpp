/*
 * Tests the DATS record. One part checks the byte layout and round trip of encodeDats and
 * decodeDats. Another checks that damaged or inconsistent content is refused. The rest checks
 * saving and loading it as a sealed file in a scratch directory. The encoded record is a 24-byte
 * header of six little-endian words followed by the parameter block. The words are the total
 * length, 20, a fixed magic value, the checked flag, the limit and a second magic value. loadDats
 * renames a file it refuses to the .bad name.
 */
#include "codedata/dats_record.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "project_fixtures.h"
#include "seal/sealed_file.h"
#include "test_files.h"

namespace bx::codedata {
namespace {

using Bytes = std::vector<uint8_t>;
using test::le32;

// A parameter block with two regions. Its first word L counts the bytes that follow it, so the
// encoded record is 28 + L bytes long.
const Bytes kBlock = test::paramBlock(0x41, "R5F100LE", {{0, 0, 0xFFFF}, {1, 0xF1000, 0xF1FFF}});

TEST(DatsRecord, Layout) {
    struct Case {
        DatsRecord record;
        uint32_t checked, limit;
    };
    // makeDatsRecord takes the checked flag, the limit text and the block. "250" gives limit 250.
    // An unchecked record gives both the flag word and the limit word 0.
    const Case cases[] = {
        {makeDatsRecord(true, "250", kBlock), 1, 250},
        {makeDatsRecord(false, "", kBlock), 0, 0},  // unchecked, empty text: 0
        {makeDatsRecord(false, "", {}), 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes out = encodeDats(c.record);
        // A non-empty block adds its 4-byte length word and L bytes to the 24-byte header.
        const size_t expectedLength = c.record.paramBlock.empty() ? 24 : 28 + le32(kBlock.data());
        ASSERT_EQ(out.size(), expectedLength);
        EXPECT_EQ(le32(&out[0]), expectedLength);
        EXPECT_EQ(le32(&out[4]), 20u);
        EXPECT_EQ(le32(&out[8]), 0x22335588u);
        EXPECT_EQ(le32(&out[12]), c.checked);
        EXPECT_EQ(le32(&out[16]), c.limit);
        EXPECT_EQ(le32(&out[20]), 0xDDCCAA77u);
        EXPECT_EQ(Bytes(out.begin() + 24, out.end()), c.record.paramBlock);

        DatsRecord back;
        ASSERT_EQ(decodeDats(out.data(), out.size(), &back), DatsOk);
        EXPECT_EQ(back.limitChecked, c.record.limitChecked);
        EXPECT_EQ(back.limit, c.record.limit);
        EXPECT_EQ(back.paramBlock, c.record.paramBlock);
    }
}

TEST(DatsRecord, DecodeRefusals) {
    // The limit 7 lets the BadBlock cases show that the header fields survive when the block is
    // dropped.
    const Bytes good = encodeDats(makeDatsRecord(true, "7", kBlock));
    struct Case {
        const char* what;
        Bytes content;
        int code;
    };
    Bytes badMagic = good;
    badMagic[8] ^= 1;
    Bytes longer = good;
    // Raising the record length by 4 claims bytes the content does not have.
    longer[0] += 4;  // record length past the content
    Bytes mismatch = good;
    // Byte 24 is the low byte of the block's length word L.
    mismatch[24] -= 4;  // L disagrees with the record length
    Bytes badSections = good;
    // Byte 28 is the first byte after the block's length word, read here as the options section
    // length.
    badSections[24 + 4] = 200;  // options section length past the block
    // A record shorter than the header, or one with a wrong magic, is refused as damaged. When the
    // header reads correctly but the block is inconsistent, the result is BadBlock.
    const Case cases[] = {
        {"short", Bytes(good.begin(), good.begin() + 23), DatsDamaged},
        {"foreign", badMagic, DatsDamaged},
        {"record length past the end", longer, DatsBadBlock},
        {"block length mismatch", mismatch, DatsBadBlock},
        {"sections do not fit", badSections, DatsBadBlock},
    };
    for (const Case& c : cases) {
        DatsRecord back;
        EXPECT_EQ(decodeDats(c.content.data(), c.content.size(), &back), c.code) << c.what;
        EXPECT_TRUE(back.paramBlock.empty()) << c.what;
        if (c.code == DatsBadBlock) {
            EXPECT_EQ(back.limit, 7u) << c.what;
        }
    }
}

class DatsFile : public ::testing::Test {
  protected:
    // The fixture's file path. bad() is where loadDats moves a file it refuses.
    std::string path() const { return dir.file("bx.dats"); }
    std::string bad() const { return dir.file("bx.dats.bad"); }
    bx::test::ScratchDir dir;
};

TEST_F(DatsFile, SaveThenLoad) {
    ASSERT_EQ(saveDats(makeDatsRecord(true, "100", kBlock), path()), DatsOk);
    DatsRecord back;
    ASSERT_EQ(loadDats(&back, path()), DatsOk);
    EXPECT_TRUE(back.limitChecked);
    EXPECT_EQ(back.limit, 100u);
    // On disk the file holds the 24-byte header, the block and a 4-byte sum, which gives 28 +
    // kBlock.size().
    EXPECT_EQ(back.paramBlock, kBlock);
    // Sealed on disk: content bytes reduced by 0x5E, then the sum.
    EXPECT_EQ(bx::test::readBytes(path()).size(), 28 + kBlock.size());
    EXPECT_EQ(bx::test::readBytes(path())[8], uint8_t(0x88 - 0x5E));
}

TEST_F(DatsFile, MissingFileRestoresNothing) {
    DatsRecord back;
    // The limit is preset to 9 to show that a missing file resets it to 0.
    back.limit = 9;
    EXPECT_EQ(loadDats(&back, path()), DatsMissing);
    EXPECT_EQ(back.limit, 0u);
    EXPECT_FALSE(std::filesystem::exists(bad()));
}

TEST_F(DatsFile, DamagedFileIsIgnoredAndKeptAsBad) {
    for (int round = 0; round < 2; ++round) {  // a second damaged file replaces the first copy
        ASSERT_EQ(saveDats(makeDatsRecord(true, "5", kBlock), path()), DatsOk);
        Bytes file = bx::test::readBytes(path());
        // Each round flips a different content byte, so the seal's sum no longer matches.
        file[10 + round] ^= 0xFF;
        ASSERT_TRUE(bx::test::writeBytes(path(), file));

        DatsRecord back;
        EXPECT_EQ(loadDats(&back, path()), DatsDamaged);
        EXPECT_FALSE(back.limitChecked);
        EXPECT_TRUE(back.paramBlock.empty());
        // The damaged file is moved, not copied. The .bad file holds exactly the damaged bytes,
        // and in round 1 it replaces the copy from round 0.
        EXPECT_FALSE(std::filesystem::exists(path()));
        EXPECT_EQ(bx::test::readBytes(bad()), file);
    }
}

TEST_F(DatsFile, ForeignOrInconsistentFilesAreKeptAsBad) {
    Bytes foreign = encodeDats(makeDatsRecord(true, "5", kBlock));
    // Zeroing byte 20 spoils the second magic word. The seal itself is valid, so only the content
    // check refuses the file.
    foreign[20] = 0;
    ASSERT_EQ(seal::writeSealedFile(foreign.data(), foreign.size(), path(), true), seal::SealedOk);
    DatsRecord back;
    EXPECT_EQ(loadDats(&back, path()), DatsDamaged);
    EXPECT_TRUE(std::filesystem::exists(bad()));

    Bytes inconsistent = encodeDats(makeDatsRecord(true, "5", kBlock));
    inconsistent[24] += 1;
    ASSERT_EQ(seal::writeSealedFile(inconsistent.data(), inconsistent.size(), path(), true),
              seal::SealedOk);
    EXPECT_EQ(loadDats(&back, path()), DatsBadBlock);
    // BadBlock keeps the checked flag and the limit, drops the block and still moves the file
    // aside.
    EXPECT_TRUE(back.limitChecked);
    EXPECT_EQ(back.limit, 5u);
    EXPECT_TRUE(back.paramBlock.empty());
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(DatsFile, UnwritableTargetReportsFailure) {
    // Missing parent directories make the write fail, and nothing is created for them.
    EXPECT_EQ(saveDats(makeDatsRecord(false, "", {}), dir.file("no/dir/bx.dats")), DatsWriteFailed);
}

}  // namespace
}  // namespace bx::codedata
