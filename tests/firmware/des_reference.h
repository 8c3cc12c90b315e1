// A slow, bit-by-bit DES written straight from the FIPS 46-3 tables, with the
// three conventions in which the program's cipher differs from standard DES
// as switches. Blocks are arrays of single bits numbered 1..64 as FIPS
// numbers them. It shares no code or tables with the program's cipher.
#pragma once

#include <array>
#include <cstdint>

namespace bx::test {

struct DesConventions {
    bool lowBitFirst;      // bit 1 of a byte is its least significant bit
    bool sboxLowBitFirst;  // S-box value written lowest bit first
    bool exchangeHalves;   // R16 L16 (standard) rather than L16 R16 before IP^-1
};

constexpr DesConventions kStandardDes{false, false, true};
constexpr DesConventions kVariantDes{true, true, false};

using Bits = std::array<uint8_t, 65>;  // index 0 unused

Bits bytesToBits(const uint8_t* bytes, int count, bool lowBitFirst);
void bitsToBytes(const Bits& bits, int count, uint8_t* bytes, bool lowBitFirst);

// f(R, K) for a 32-bit half and a 48-bit subkey (bit arrays).
Bits referenceF(const Bits& r, const Bits& k, const DesConventions& c);
// The sixteen 48-bit subkeys.
std::array<Bits, 17> referenceSubkeys(const uint8_t key[8], const DesConventions& c);

void referenceEncrypt(const uint8_t key[8], const uint8_t in[8], uint8_t out[8],
                      const DesConventions& c);
void referenceDecrypt(const uint8_t key[8], const uint8_t in[8], uint8_t out[8],
                      const DesConventions& c);

}  // namespace bx::test
