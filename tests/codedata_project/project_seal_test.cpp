/*
 * Tests sealing of a download project. Each fixture project is built from a fixture parameter
 * block and a two-block composed image. sealProject encrypts the 88-byte header under a key
 * derived from a programmer identity and adds the header's 8-byte seed, byte by byte, to the
 * payload. The tests decrypt the header by hand and check its fields. They also check that
 * openProject and checkProject accept only the same identity and undamaged bytes, and that
 * parseProject splits an opened project into its fields. A last test checks secondsSince2015
 * against fixed dates.
 */
#include "codedata/project_seal.h"

#include <gtest/gtest.h>

#include "codedata/download_project.h"
#include "project_fixtures.h"
#include "seal/block_cipher.h"
#include "seal/link_keys.h"
#include "test_files.h"

namespace bx::codedata {
namespace {

using Bytes = std::vector<uint8_t>;
using test::le32;

const uint8_t kId[16] = {0x37, 0xFF, 0xD8, 0x05, 0x4E, 0x38, 0x35, 0x32,
                         0x29, 0x51, 0x08, 0x43, 0x00, 0x01, 0x02, 0x00};
const uint8_t kOtherId[8] = {0x37, 0xFF, 0xD8, 0x05, 0x4E, 0x38, 0x35, 0x33};
// The first eight bytes sum to 0x200, which is 0 modulo 256; this drives the fallback-multiplier
// case.
const uint8_t kZeroSumId[8] = {0x80, 0x40, 0x40, 0x00, 0x10, 0xF0, 0x00, 0x00};

class ProjectSeal : public ::testing::Test {
  protected:
    void SetUp() override {
        // A single region 0..0xFFFF makes a 52-byte chip section, which parseProject later reports
        // as chipLength.
        const Bytes params = test::paramBlock(0x41, "R5F100LE", {{0, 0, 0xFFFF}});
        ASSERT_EQ(buildDownloadProject(params,
                                       test::composed({{0x100, bx::test::patternBytes(300)},
                                                       {0x2000, bx::test::patternBytes(13, 2)}},
                                                      0x1234),
                                       {}, &plain),
                  ProjectOk);
        // Limit and file list are set after building; OpenedProjectTakenApart reads back 100 and
        // "app.hex".
        setProjectLimit(plain, 100);
        setProjectFiles(plain, {"/data/app.hex"});
    }
    uint32_t payloadSum() const {
        uint32_t sum = 0;
        // Sums the unsealed payload, everything after the 88-byte header; the sealed header must
        // carry this sum.
        for (size_t i = 88; i < plain.size(); ++i) sum += plain[i];
        return sum;
    }
    Bytes sealed(const uint8_t* id, uint32_t nowTick) const {
        Bytes p = plain;
        // 1000 and nowTick become the header seed; 36720000 is stored at header offset 24 and
        // equals secondsSince2015 for 2016-03-01.
        EXPECT_EQ(sealProject(id, p, 1000, nowTick, 36720000), ProjectOk);
        return p;
    }
    Bytes plain;
};

TEST_F(ProjectSeal, HeaderFieldsUnderTheLinkKey) {
    const Bytes p = sealed(kId, 0x00012345);
    const seal::LinkKeys keys = seal::deriveLinkKeys(kId);
    Bytes header(p.begin(), p.begin() + 88);
    // Decrypts all 88 header bytes in place with k2 from the identity's link keys.
    seal::BlockCipher(keys.k2, 8).cipherBuffer(header.data(), header.data(), 88, seal::Decrypt);
    EXPECT_EQ(le32(&header[0]), payloadSum());
    EXPECT_EQ(le32(&header[4]), plain.size() - 88);
    EXPECT_EQ(le32(&header[12]), 0x2001u);
    // seed = 1000 (E8 03 00 00) then 0x12345 (45 23 01 00); multiplier 0x45.
    const uint8_t seed[8] = {0xE8, 0x03, 0x00, 0x00, 0x45, 0x23, 0x01, 0x00};
    // For byte 0: (0xE8 + 1) * 0x45 = 16077, which is 0xCD modulo 256.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(header[16 + i], uint8_t((seed[i] + 1) * 0x45)) << i;
    EXPECT_EQ(le32(&header[24]), 36720000u);
    // Header bytes 28..87 come through sealing unchanged.
    EXPECT_EQ(Bytes(header.begin() + 28, header.end()),
              Bytes(plain.begin() + 28, plain.begin() + 88));
    // Each payload byte is the plain byte plus a seed byte, cycling every 8: payload byte 97 uses
    // seed byte (97 - 88) % 8 = 1.
    for (size_t i = 88; i < p.size(); ++i)
        ASSERT_EQ(p[i], uint8_t(plain[i] + header[16 + (i - 88) % 8])) << i;
}

// Different ticks give different seeds, hence different payloads. The header sum is taken over the
// plain payload, so both opened headers carry the same sum.
TEST_F(ProjectSeal, TwoSealsDifferInPayloadNotInSum) {
    const Bytes a = sealed(kId, 0x1001), b = sealed(kId, 0x2003);
    EXPECT_NE(Bytes(a.begin() + 88, a.end()), Bytes(b.begin() + 88, b.end()));
    Bytes openedA, openedB;
    ASSERT_EQ(openProject(kId, a.data(), a.size(), &openedA), ProjectOk);
    ASSERT_EQ(openProject(kId, b.data(), b.size(), &openedB), ProjectOk);
    EXPECT_EQ(le32(&openedA[0]), payloadSum());
    EXPECT_EQ(le32(&openedB[0]), payloadSum());
    EXPECT_EQ(Bytes(openedA.begin() + 88, openedA.end()), Bytes(plain.begin() + 88, plain.end()));
}

TEST_F(ProjectSeal, CheckAcceptsOnlyTheIntactProjectForItsProgrammer) {
    // Runs once with the normal identity and once with the zero-sum identity, covering both key
    // derivations.
    for (const uint8_t* id : {kId, kZeroSumId}) {
        const Bytes p = sealed(id, 77);
        const Bytes copy = p;
        EXPECT_TRUE(checkProject(id, p.data(), p.size()));
        EXPECT_EQ(p, copy);  // checked on a copy
        EXPECT_FALSE(checkProject(id == kId ? kOtherId : kId, p.data(), p.size()));
        // Flips one bit in the header start, the seed area, the first payload byte, mid-payload
        // and the last byte.
        for (size_t at : {size_t(0), size_t(20), size_t(88), size_t(150), p.size() - 1}) {
            Bytes damaged = p;
            damaged[at] ^= 0x04;
            EXPECT_FALSE(checkProject(id, damaged.data(), damaged.size())) << at;
        }
        // A length shorter than the 88-byte header is refused.
        EXPECT_FALSE(checkProject(id, p.data(), 87));
    }
}

// With the identity's first eight bytes summing to 0, the header is sealed
// under keys made with the fallback multiplier.
TEST_F(ProjectSeal, ZeroSumIdentityUsesTheFallbackMultiplier) {
    const Bytes p = sealed(kZeroSumId, 77);
    uint8_t k1[8], k2[8];
    // Rebuilds the keys by hand: k1 applies the seed-style formula with the fallback multiplier,
    // and k2 is the identity encrypted under k1.
    for (int i = 0; i < 8; ++i)
        k1[i] = uint8_t((kZeroSumId[i] + 1) * seal::kLinkKeyFallbackMultiplier);
    seal::BlockCipher(k1, 8).encryptBlock(k2, kZeroSumId);
    Bytes header(p.begin(), p.begin() + 88);
    seal::BlockCipher(k2, 8).cipherBuffer(header.data(), header.data(), 88, seal::Decrypt);
    EXPECT_EQ(le32(&header[12]), 0x2001u);
    EXPECT_EQ(le32(&header[0]), payloadSum());
}

TEST_F(ProjectSeal, OpenedProjectTakenApart) {
    const Bytes p = sealed(kId, 99);
    Bytes opened;
    ASSERT_EQ(openProject(kId, p.data(), p.size(), &opened), ProjectOk);
    ProjectContents c;
    ASSERT_EQ(parseProject(opened.data(), opened.size(), &c), ProjectOk);
    EXPECT_EQ(c.projectKind, 0x2001u);
    // The file count is stored as the character '1', not the number 1.
    EXPECT_EQ(c.fileCount, '1');
    EXPECT_EQ(c.fileNames, std::vector<std::string>{"app.hex"});
    // 2 + 52 + 52 + 12 + 16 = 134.
    EXPECT_EQ(c.directoryLength, 2 + 52 + 52 + 12 + 16);
    EXPECT_EQ(c.limit, 100u);
    EXPECT_EQ(c.checksum, 0x1234);
    // 313 is the two block lengths, 300 + 13.
    EXPECT_EQ(c.total, 313u);
    ASSERT_EQ(c.blocks.size(), 2u);
    EXPECT_EQ(c.blocks[1].start, 0x2000u);
    EXPECT_EQ(c.blocks[1].length, 13u);
    EXPECT_EQ(c.chipLength, 52u);
    EXPECT_EQ(c.loaderLength, 0u);
    // imageOffset points at the first block's data, the 300 pattern bytes.
    EXPECT_EQ(
        Bytes(opened.begin() + long(c.imageOffset), opened.begin() + long(c.imageOffset) + 300),
        bx::test::patternBytes(300));

    Bytes broken = opened;
    broken[89] += 8;  // directory length no longer matches the directory
    EXPECT_EQ(parseProject(broken.data(), broken.size(), &c), ProjectBadLayout);
    // One byte missing from the end breaks the layout; 60 bytes fails earlier as too short.
    EXPECT_EQ(parseProject(opened.data(), opened.size() - 1, &c), ProjectBadLayout);
    EXPECT_EQ(parseProject(opened.data(), 60, &c), ProjectTooShort);
}

TEST(SecondsSince2015, Dates) {
    struct Case {
        LocalTime t;
        uint32_t seconds;
    };
    // A time before 2015 gives 0, the same as the first second of 2015.
    const Case cases[] = {
        {{2014, 12, 31, 23, 59, 59}, 0},
        {{2015, 1, 1, 0, 0, 0}, 0},
        {{2015, 1, 1, 1, 2, 3}, 3723},
        {{2016, 3, 1, 0, 0, 0}, (365 + 31 + 29) * 86400u},  // 36 720 000
        {{2015, 3, 1, 0, 0, 0}, (31 + 28) * 86400u},
        {{2016, 12, 31, 23, 59, 59}, 366 * 86400u + 365 * 86400u - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(secondsSince2015(c.t), c.seconds) << c.t.year << "-" << c.t.month;
    EXPECT_EQ(secondsSince2015({2016, 3, 1, 0, 0, 0}), 36720000u);
    // February: 29 days in 2024, 28 in 2100 (divisible by 100, not by 400).
    EXPECT_EQ(secondsSince2015({2100, 3, 1, 0, 0, 0}) - secondsSince2015({2100, 2, 28, 0, 0, 0}),
              86400u);
    // 2024 is a leap year, so 2024-02-28 to 2024-03-01 is two days.
    EXPECT_EQ(secondsSince2015({2024, 3, 1, 0, 0, 0}) - secondsSince2015({2024, 2, 28, 0, 0, 0}),
              2 * 86400u);
}

}  // namespace
}  // namespace bx::codedata
