/*
 * Builds, seals and opens the firmware update package for one programmer. firmwarePackageFrom puts
 * 16 bytes of header room in front of the image. sealFirmwarePackage fills that header and
 * scrambles the image in place, using keys derived from the id. openFirmwarePackage reverses both
 * steps on a copy and checks the result, and checkFirmwarePackage reduces that to yes or no.
 */
#include "firmware/firmware_package.h"

#include <cstring>

#include "link/frames.h"
#include "seal/block_cipher.h"
#include "seal/link_keys.h"

namespace bx::firmware {
namespace {

using seal::BlockCipher;
using seal::Decrypt;
using seal::deriveLinkKeys;
using seal::Encrypt;
using seal::LinkKeys;

using bx::link::get32;
using bx::link::put32;

// The header must fit and the image length must fit its u32 field: a 16-byte package (empty image)
// passes, a 15-byte one does not.
bool sizeFits(size_t length) {
    return length >= kPackageHeader && length - kPackageHeader <= UINT32_MAX;
}

}  // namespace

std::vector<uint8_t> firmwarePackageFrom(const uint8_t* image, size_t length) {
    std::vector<uint8_t> package(kPackageHeader + length);
    if (length) std::memcpy(package.data() + kPackageHeader, image, length);
    return package;
}

int sealFirmwarePackage(const uint8_t id[8], std::vector<uint8_t>& package) {
    if (!sizeFits(package.size())) return PackageTooShort;
    const LinkKeys keys = deriveLinkKeys(id);
    uint8_t* image = package.data() + kPackageHeader;
    const size_t n = package.size() - kPackageHeader;
    uint32_t sum = 0;
    // The sum is taken before the byte changes, so it covers the plain image; the addition wraps
    // modulo 256, e.g. 0xFE plus key byte 0x05 gives 0x03.
    for (size_t i = 0; i < n; ++i) {
        sum += image[i];
        image[i] = uint8_t(image[i] + keys.k2[i % 8]);
    }
    std::memcpy(package.data(), keys.k1, 8);
    put32(package.data() + 8, uint32_t(n));
    put32(package.data() + 12, sum);
    // Only the 16 header bytes are enciphered; the image is just scrambled.
    BlockCipher(keys.k2, 8).cipherBuffer(package.data(), package.data(), kPackageHeader, Encrypt);
    return PackageOk;
}

int openFirmwarePackage(const uint8_t id[8], const uint8_t* package, size_t length,
                        std::vector<uint8_t>& opened) {
    opened.clear();
    if (!sizeFits(length)) return PackageTooShort;
    opened.assign(package, package + length);
    const LinkKeys keys = deriveLinkKeys(id);
    BlockCipher(keys.k2, 8).cipherBuffer(opened.data(), opened.data(), kPackageHeader, Decrypt);
    uint32_t sum = 0;
    // Undoes the scramble with the same key byte per image position and sums the restored bytes.
    for (size_t i = kPackageHeader; i < length; ++i) {
        opened[i] = uint8_t(opened[i] - keys.k2[(i - kPackageHeader) % 8]);
        sum += opened[i];
    }
    if (get32(opened.data() + 12) != sum) return PackageBadSum;
    if (std::memcmp(opened.data(), keys.k1, 8) != 0 ||
        get32(opened.data() + 8) != uint32_t(length - kPackageHeader))
        return PackageBadHeader;
    return PackageOk;
}

bool checkFirmwarePackage(const uint8_t id[8], const uint8_t* package, size_t length) {
    std::vector<uint8_t> opened;
    return openFirmwarePackage(id, package, length, opened) == PackageOk;
}

}  // namespace bx::firmware
