#include "seal/block_cipher.h"

#include <array>
#include <cstring>

namespace bx::seal {
namespace {

// DES tables. Entries number bits from 1, the first bit being the most
// significant one of the integer the table is applied to.
constexpr uint8_t kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t kIpInverse[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// out bit i (1-based from the most significant of `outBits`) = in bit table[i]
// (1-based from the most significant of `inBits`).
constexpr uint64_t permute(uint64_t in, int inBits, const uint8_t* table, int outBits) {
    uint64_t out = 0;
    for (int i = 0; i < outBits; ++i) out = out << 1 | ((in >> (inBits - table[i])) & 1);
    return out;
}

constexpr uint8_t reverseBits(uint8_t v, int width) {
    uint8_t r = 0;
    for (int i = 0; i < width; ++i) r = uint8_t(r << 1 | ((v >> i) & 1));
    return r;
}

// The S-boxes and P combined: spTable[j][x] is P applied to S-box j's value for
// the six-bit input x, placed in the box's four output positions with its
// lowest bit in the first position.
using SpTable = std::array<std::array<uint32_t, 64>, 8>;
constexpr SpTable makeSpTable() {
    SpTable table{};
    for (int j = 0; j < 8; ++j)
        for (int x = 0; x < 64; ++x) {
            int row = (x >> 4 & 2) | (x & 1);
            int column = x >> 1 & 0xF;
            uint8_t v = reverseBits(kSBox[j][row * 16 + column], 4);
            table[j][x] = uint32_t(permute(uint64_t(v) << (28 - 4 * j), 32, kP, 32));
        }
    return table;
}
constexpr SpTable kSp = makeSpTable();

// Permutations of whole bytes, looked up: a permutation moves each input bit
// to one output bit, so the result is the OR of what each input byte gives.
// The byte-wise bit reversal of the block convention is folded in.
using ByteTables = std::array<std::array<uint64_t, 256>, 8>;

// initial[i][b]: IP of a block whose byte i is b (and the others zero).
constexpr ByteTables makeInitialTables() {
    ByteTables t{};
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 256; ++b)
            t[i][b] = permute(uint64_t(reverseBits(uint8_t(b), 8)) << (56 - 8 * i), 64, kIp, 64);
    return t;
}

// final[j][b]: the output bytes (byte i in bits 56 - 8i) for IP⁻¹ of L‖R
// whose byte j (most significant first) is b.
constexpr ByteTables makeFinalTables() {
    ByteTables t{};
    for (int j = 0; j < 8; ++j)
        for (int b = 0; b < 256; ++b) {
            const uint64_t p = permute(uint64_t(b) << (56 - 8 * j), 64, kIpInverse, 64);
            uint64_t bytes = 0;
            for (int i = 0; i < 8; ++i)
                bytes |= uint64_t(reverseBits(uint8_t(p >> (56 - 8 * i)), 8)) << (56 - 8 * i);
            t[j][b] = bytes;
        }
    return t;
}
constexpr ByteTables kInitial = makeInitialTables();
constexpr ByteTables kFinal = makeFinalTables();

// The E expansion's eight six-bit groups of R, taken four at a time from two
// rotations of R: with t = R rotated left by one, group j (0 first) is bits
// 4(7 − j) .. 4(7 − j) + 5 of t, read circularly. Groups 7, 5, 3, 1 are the
// low six bits of the bytes of t, groups 6, 4, 2, 0 those of t rotated right
// by four. A round key is kept in the same two words.
struct RoundKey {
    uint32_t odd;   // subkey groups 7, 5, 3, 1 in bytes 0..3
    uint32_t even;  // subkey groups 6, 4, 2, 0 in bytes 0..3
};

constexpr RoundKey splitSubkey(uint64_t subkey) {
    auto group = [subkey](int j) { return uint32_t(subkey >> (42 - 6 * j)) & 0x3F; };
    return {group(7) | group(5) << 8 | group(3) << 16 | group(1) << 24,
            group(6) | group(4) << 8 | group(2) << 16 | group(0) << 24};
}

inline uint32_t rotateLeft(uint32_t v, int n) {
    return v << n | v >> (32 - n);
}

inline uint32_t roundFunction(uint32_t r, const RoundKey& key) {
    const uint32_t t = rotateLeft(r, 1);
    const uint32_t u = t ^ key.odd;
    const uint32_t w = rotateLeft(t, 28) ^ key.even;
    return kSp[7][u & 0x3F] | kSp[5][u >> 8 & 0x3F] | kSp[3][u >> 16 & 0x3F] |
           kSp[1][u >> 24 & 0x3F] | kSp[6][w & 0x3F] | kSp[4][w >> 8 & 0x3F] |
           kSp[2][w >> 16 & 0x3F] | kSp[0][w >> 24 & 0x3F];
}

// Bit k of a block is bit (k - 1) mod 8 of byte (k - 1) div 8, bit 0 being the
// least significant: reverse each byte, then read the bytes most significant
// first. Used for the key; blocks go through the byte tables.
uint64_t loadBlock(const uint8_t* in) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | reverseBits(in[i], 8);
    return v;
}

uint32_t rotate28(uint32_t v, int places) {
    return ((v << places) | (v >> (28 - places))) & 0x0FFFFFFF;
}

// A round key as kept in BlockCipher: RoundKey::odd in the low half.
inline RoundKey roundKey(uint64_t kept) {
    return {uint32_t(kept), uint32_t(kept >> 32)};
}

inline void cipherBlock(const uint64_t* keys, uint8_t* out, const uint8_t* in,
                        CipherDirection direction) {
    uint64_t ip = 0;
    for (int i = 0; i < 8; ++i) ip |= kInitial[i][in[i]];
    uint32_t l = uint32_t(ip >> 32), r = uint32_t(ip);
    if (direction == Encrypt) {
        for (int i = 0; i < 16; ++i) {
            const uint32_t next = l ^ roundFunction(r, roundKey(keys[i]));
            l = r;
            r = next;
        }
    } else {
        for (int i = 15; i >= 0; --i) {
            const uint32_t previous = r ^ roundFunction(l, roundKey(keys[i]));
            r = l;
            l = previous;
        }
    }
    // The halves are not exchanged before the final permutation.
    const uint64_t lr = uint64_t(l) << 32 | r;
    uint64_t bytes = 0;
    for (int j = 0; j < 8; ++j) bytes |= kFinal[j][uint8_t(lr >> (56 - 8 * j))];
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(bytes >> (56 - 8 * i));
}

}  // namespace

void BlockCipher::setCipherKey(const uint8_t* key, size_t length) {
    uint8_t padded[8] = {};
    if (key) std::memcpy(padded, key, length < 8 ? length : 8);
    uint64_t cd = permute(loadBlock(padded), 64, kPc1, 56);
    uint32_t c = uint32_t(cd >> 28) & 0x0FFFFFFF, d = uint32_t(cd) & 0x0FFFFFFF;
    for (int i = 0; i < 16; ++i) {
        c = rotate28(c, kShifts[i]);
        d = rotate28(d, kShifts[i]);
        const RoundKey split = splitSubkey(permute(uint64_t(c) << 28 | d, 56, kPc2, 48));
        subkeys_[i] = uint64_t(split.even) << 32 | split.odd;
    }
}

void BlockCipher::encryptBlock(uint8_t out[8], const uint8_t in[8]) const {
    cipherBlock(subkeys_, out, in, Encrypt);
}

void BlockCipher::decryptBlock(uint8_t out[8], const uint8_t in[8]) const {
    cipherBlock(subkeys_, out, in, Decrypt);
}

int BlockCipher::cipherBuffer(uint8_t* out, const uint8_t* in, size_t length,
                              CipherDirection direction) const {
    if (length % kCipherBlock != 0 || length > kCipherMaxLength) return CipherBadLength;
    for (size_t at = 0; at < length; at += kCipherBlock)
        cipherBlock(subkeys_, out + at, in + at, direction);
    return CipherOk;
}

}  // namespace bx::seal
