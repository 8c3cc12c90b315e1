/*
 * Tests the sealed form and its file helpers. sealBytes subtracts 0x5E from each byte modulo 256
 * and appends the 32-bit big-endian sum of the results, and unsealBytes undoes it, refusing any
 * file whose sum does not match. writeSealedFile and readSealedFile store and load that form; with
 * the flag false, a relative name lands in the BRAXO_HOME directory. Missing, unreadable,
 * unwritable, damaged and oversized files each get their own code.
 */
#include "seal/sealed_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "test_files.h"

namespace bx::seal {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SealedFile, BytesAreReducedBy5EAndFollowedByTheirBigEndianSum) {
    struct Case {
        Bytes content, file;
    };
    // 0x00 − 0x5E wraps to 0xA2 and 0xFF − 0x5E gives 0xA1, so the sum is 0x00 + 0xA2 + 0xA1 =
    // 0x143; empty content gives only a zero sum.
    const Case cases[] = {
        {{}, {0, 0, 0, 0}},
        {{0x5E, 0x00, 0xFF}, {0x00, 0xA2, 0xA1, 0x00, 0x00, 0x01, 0x43}},
        {{0x5D, 0x5D}, {0xFF, 0xFF, 0x00, 0x00, 0x01, 0xFE}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sealBytes(c.content.data(), c.content.size()), c.file);
        // Starts non-empty, so a pass shows that unsealing replaces the vector's contents.
        Bytes back{9};
        EXPECT_EQ(unsealBytes(c.file.data(), c.file.size(), back), SealedOk);
        EXPECT_EQ(back, c.content);
    }
}

TEST(SealedFile, SumTakesAllFourBytesMostSignificantFirst) {
    // The sum exceeds 24 bits, so its top byte is nonzero and must be written as well.
    const Bytes content(65795, 0x5D);  // each reduced to 0xFF: sum 0x010001FD
    const Bytes file = sealBytes(content.data(), content.size());
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), Bytes({0x01, 0x00, 0x01, 0xFD}));
}

TEST(SealedFile, AnyChangedByteIsRefused) {
    const Bytes content = test::patternBytes(40);
    const Bytes file = sealBytes(content.data(), content.size());
    for (size_t i = 0; i < file.size(); ++i) {
        Bytes damaged = file;
        damaged[i] ^= 0x10;
        // Non-empty beforehand: a refused file must leave the output empty.
        Bytes back{1};
        EXPECT_EQ(unsealBytes(damaged.data(), damaged.size(), back), SealedBadSum) << i;
        EXPECT_TRUE(back.empty());
    }
    // Shorter than the 4-byte sum alone, and still reported as a bad sum.
    Bytes shortFile(3, 0);
    Bytes back;
    EXPECT_EQ(unsealBytes(shortFile.data(), shortFile.size(), back), SealedBadSum);
}

class SealedFileOnDisk : public ::testing::Test {
  protected:
    test::ScratchDir dir;
};

TEST_F(SealedFileOnDisk, WriteThenReadAndReplace) {
    const std::string path = dir.file("data.bin");
    const Bytes first = test::patternBytes(100, 1), second = test::patternBytes(30, 2);
    ASSERT_EQ(writeSealedFile(first.data(), first.size(), path, true), SealedOk);
    EXPECT_EQ(test::readBytes(path), sealBytes(first.data(), first.size()));
    ASSERT_EQ(writeSealedFile(second.data(), second.size(), path, true), SealedOk);
    Bytes back;
    ASSERT_EQ(readSealedFile(path, true, back), SealedOk);
    EXPECT_EQ(back, second);
}

TEST_F(SealedFileOnDisk, RelativeNamesLiveInTheDataDirectory) {
    // BRAXO_HOME is saved and restored around the test; only EXPECTs are used, so the restore is
    // always reached.
    const char* old = std::getenv("BRAXO_HOME");
    const std::string saved = old ? old : "";
    ::setenv("BRAXO_HOME", dir.path().c_str(), 1);
    const Bytes content = {1, 2, 3};
    EXPECT_EQ(sealedFilePath("bx.dats", false), dir.file("bx.dats"));
    EXPECT_EQ(writeSealedFile(content.data(), content.size(), "bx.dats", false), SealedOk);
    Bytes back;
    EXPECT_EQ(readSealedFile("bx.dats", false, back), SealedOk);
    EXPECT_EQ(back, content);
    // Three content bytes plus four sum bytes.
    EXPECT_EQ(test::readBytes(dir.file("bx.dats")).size(), 7u);
    if (old)
        ::setenv("BRAXO_HOME", saved.c_str(), 1);
    else
        ::unsetenv("BRAXO_HOME");
}

TEST_F(SealedFileOnDisk, Failures) {
    Bytes back;
    EXPECT_EQ(readSealedFile(dir.file("missing"), true, back), SealedMissing);
    // The path exists but is a directory, which gives a read failure rather than a missing file.
    EXPECT_EQ(readSealedFile(dir.path(), true, back), SealedReadFailed);

    const Bytes content = {1, 2, 3};
    EXPECT_EQ(writeSealedFile(content.data(), content.size(), dir.file("no/such/dir/x"), true),
              SealedWriteFailed);

    Bytes damaged = sealBytes(content.data(), content.size());
    damaged[1] ^= 1;
    ASSERT_TRUE(test::writeBytes(dir.file("damaged"), damaged));
    EXPECT_EQ(readSealedFile(dir.file("damaged"), true, back), SealedBadSum);

    ASSERT_TRUE(test::writeBytes(dir.file("huge"), {}));
    // truncate grows the empty file to one byte past the limit without writing data, so the size
    // check is hit at its edge.
    ASSERT_EQ(::truncate(dir.file("huge").c_str(), off_t(kSealedMaxFile + 1)), 0);
    EXPECT_EQ(readSealedFile(dir.file("huge"), true, back), SealedTooLarge);
}

}  // namespace
}  // namespace bx::seal
