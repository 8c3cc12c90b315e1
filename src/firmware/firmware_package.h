// The firmware update package bound to one programmer:
//   0  8 bytes  link key K1
//   8  u32      image length n (package length - 16)
//  12  u32      32-bit sum of the image bytes before scrambling
//  16  n bytes  the image, byte 16 + i increased by K2[i mod 8]
// Bytes 0-15 are then enciphered under K2 as two blocks. Integers are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bx::firmware {

constexpr size_t kPackageHeader = 16;

enum PackageResult : int {
    PackageOk = 0,
    PackageTooShort = 1,   // shorter than its header, or an image over 4 GiB
    PackageBadSum = 2,     // the restored image does not match its sum
    PackageBadHeader = 3,  // the deciphered K1 or length is not what was sealed
};

// 16 header bytes (to be filled by sealFirmwarePackage) followed by the image.
std::vector<uint8_t> firmwarePackageFrom(const uint8_t* image, size_t length);

// Fills the header of `package` (bytes 16.. hold the image), scrambles the
// image and enciphers the header, for the programmer whose identity starts
// with `id`.
int sealFirmwarePackage(const uint8_t id[8], std::vector<uint8_t>& package);

// The receiving side: a copy with the header deciphered and the image
// restored, checked against its sum, and its K1 and image length against
// what sealing writes there (so a change anywhere in the package shows).
// `opened` is filled even when a check fails (for inspection); it stays
// empty when too short.
int openFirmwarePackage(const uint8_t id[8], const uint8_t* package, size_t length,
                        std::vector<uint8_t>& opened);

// True when the package was sealed for `id` and arrived intact. The package
// itself is not changed.
bool checkFirmwarePackage(const uint8_t id[8], const uint8_t* package, size_t length);

}  // namespace bx::firmware
