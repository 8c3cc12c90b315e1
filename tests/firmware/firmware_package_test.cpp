/*
 * Tests that build, seal, check and open firmware packages bound to a programmer's id.
 * firmwarePackageFrom gives a buffer that sealFirmwarePackage fills and enciphers in place for one
 * id, so the sealed package is 16 header bytes followed by the image. checkFirmwarePackage accepts
 * or refuses a package for an id, and openFirmwarePackage recovers its header and image. Known
 * answers from a separate Python model fix the exact bytes. Other tests take the header apart with
 * the derived link keys and show that a changed byte, another id or a short package is refused.
 */
#include "firmware/firmware_package.h"

#include <gtest/gtest.h>

#include "seal/block_cipher.h"
#include "seal/link_keys.h"
#include "test_files.h"

namespace bx::firmware {
namespace {

using seal::BlockCipher;
using seal::Decrypt;
using seal::deriveLinkKeys;
using seal::LinkKeys;

using Bytes = std::vector<uint8_t>;

const uint8_t kId[16] = {0x30, 0xFF, 0x12, 0x05, 0x47, 0x38, 0x33, 0x31,
                         0x11, 0x22, 0x33, 0x44, 0x01, 0x00, 0x02, 0x00};
const uint8_t kOtherId[8] = {0x30, 0xFF, 0x12, 0x05, 0x47, 0x38, 0x33, 0x32};

// Little-endian read: bytes 15 00 00 00 give 21.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
}

// Reads two hex digits per byte and ignores a lone trailing digit; std::stoul throws on non-hex
// text.
Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The packages were worked out by package_answers.py (next to this file),
// which writes the cipher, the link keys and the layout again in Python from
// their description; its tables and rounds are checked there against the
// published DES answer (key 133457799BBCDFF1) with the DES conventions
// switched back on.
TEST(FirmwarePackage, KnownAnswers) {
    struct Case {
        const char* name;
        const char* id;  // 12 bytes
        Bytes image;
        const char* package;
    };
    // Bytes 0, 1, ..., 20.
    Bytes counting(21);
    for (size_t i = 0; i < counting.size(); ++i) counting[i] = uint8_t(i);
    // Package lengths are 16 header bytes plus the image: 37 bytes for 21, 25 for 9 and 16 for the
    // empty image.
    const Case cases[] = {
        {"21 counting bytes", "30FF12054738333111223344", counting,
         "13119C0B1C962D6F641204EEBFDEC30FE6EA880929B63A94EEF2901131BE429CF6FA981939"},
        {"id sum 0: the fallback multiplier", "808000000000000001020304", Bytes(9, 0xFF),
         "D23CFC7A2E3190BE5D86AF16E1229CCB68DEDAD1A98A788F68"},
        {"empty image", "53494D000000000000000001", {}, "DB5000A54E5BFADE4724E86E6510EBB3"},
    };
    for (const Case& c : cases) {
        const Bytes id = fromHex(c.id);
        Bytes package = firmwarePackageFrom(c.image.data(), c.image.size());
        ASSERT_EQ(sealFirmwarePackage(id.data(), package), PackageOk) << c.name;
        EXPECT_EQ(package, fromHex(c.package)) << c.name;
        EXPECT_TRUE(checkFirmwarePackage(id.data(), package.data(), package.size())) << c.name;
        // Any one byte changed is refused, K1 included.
        for (size_t at = 0; at < package.size(); ++at) {
            Bytes changed = package;
            // The lowest bit of every byte, header bytes included, is flipped in turn, and the
            // check must fail each time.
            changed[at] ^= 0x01;
            EXPECT_FALSE(checkFirmwarePackage(id.data(), changed.data(), changed.size()))
                << c.name << " byte " << at;
        }
    }
}

TEST(FirmwarePackage, SealedLayout) {
    const Bytes image = test::patternBytes(21);
    Bytes package = firmwarePackageFrom(image.data(), image.size());
    ASSERT_EQ(sealFirmwarePackage(kId, package), PackageOk);
    // Worked example: 16 + 21 = 37 bytes, with no padding to a block multiple.
    ASSERT_EQ(package.size(), 16 + image.size());

    const LinkKeys keys = deriveLinkKeys(kId);
    Bytes header(package.begin(), package.begin() + 16);
    // The 16-byte header is deciphered in place with k2. It must then hold the k1 bytes, the image
    // length and the image's byte sum, the last two little-endian.
    BlockCipher(keys.k2, 8).cipherBuffer(header.data(), header.data(), 16, Decrypt);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 8), Bytes(keys.k1, keys.k1 + 8));
    EXPECT_EQ(le32(&header[8]), image.size());
    uint32_t sum = 0;
    // Wrapping 32-bit sum of the image bytes.
    for (uint8_t b : image) sum += b;
    EXPECT_EQ(le32(&header[12]), sum);
    for (size_t i = 0; i < image.size(); ++i)
        EXPECT_EQ(package[16 + i], uint8_t(image[i] + keys.k2[i % 8])) << i;
}

TEST(FirmwarePackage, CheckAcceptsOnlyTheIntactPackageForItsProgrammer) {
    const Bytes image = test::patternBytes(0x1A010);
    Bytes package = firmwarePackageFrom(image.data(), image.size());
    ASSERT_EQ(sealFirmwarePackage(kId, package), PackageOk);
    const Bytes sent = package;

    EXPECT_TRUE(checkFirmwarePackage(kId, package.data(), package.size()));
    // checkFirmwarePackage must leave the buffer it is given unchanged.
    EXPECT_EQ(package, sent);  // checked on a copy
    Bytes opened;
    ASSERT_EQ(openFirmwarePackage(kId, package.data(), package.size(), opened), PackageOk);
    // The opened buffer keeps the 16-byte header ahead of the image.
    EXPECT_EQ(Bytes(opened.begin() + 16, opened.end()), image);

    EXPECT_FALSE(checkFirmwarePackage(kOtherId, package.data(), package.size()));
    // Damage goes into the header (byte 12), the first image byte (16) and the last byte.
    for (size_t at : {size_t(12), size_t(16), package.size() - 1}) {
        Bytes damaged = package;
        damaged[at] ^= 0x40;
        EXPECT_FALSE(checkFirmwarePackage(kId, damaged.data(), damaged.size())) << at;
    }
    // Fifteen bytes is one short of the header, so the package is refused.
    EXPECT_FALSE(checkFirmwarePackage(kId, package.data(), 15));
}

TEST(FirmwarePackage, EmptyImageAndShortPackages) {
    Bytes empty = firmwarePackageFrom(nullptr, 0);
    ASSERT_EQ(sealFirmwarePackage(kId, empty), PackageOk);
    EXPECT_TRUE(checkFirmwarePackage(kId, empty.data(), empty.size()));
    // Eight bytes is shorter than the 16-byte header, so sealing refuses the buffer.
    Bytes tooShort(8);
    EXPECT_EQ(sealFirmwarePackage(kId, tooShort), PackageTooShort);
    // The output starts non-empty to show that a refused open clears it.
    Bytes opened{1};
    EXPECT_EQ(openFirmwarePackage(kId, tooShort.data(), tooShort.size(), opened), PackageTooShort);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace bx::firmware
