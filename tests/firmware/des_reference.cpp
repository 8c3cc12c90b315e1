/*
 * Runs DES one bit at a time on Bits arrays indexed from 1, so the FIPS 46-3 tables apply as
 * printed. Bytes become bits through bytesToBits, the initial permutation splits them into halves,
 * sixteen rounds combine subkeys from referenceSubkeys with referenceF, and finish joins the
 * halves and applies the inverse permutation. DesConventions switches three choices: the bit order
 * within each byte, the bit order of each S-box result, and whether the final halves are
 * exchanged. Decryption with the exchange reuses the rounds with the subkeys reversed; without it,
 * the rounds are undone one by one.
 */
#include "des_reference.h"

namespace bx::test {
namespace {

// FIPS 46-3, copied row by row as printed.
const int IP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  //
                    60, 52, 44, 36, 28, 20, 12, 4,  //
                    62, 54, 46, 38, 30, 22, 14, 6,  //
                    64, 56, 48, 40, 32, 24, 16, 8,  //
                    57, 49, 41, 33, 25, 17, 9,  1,  //
                    59, 51, 43, 35, 27, 19, 11, 3,  //
                    61, 53, 45, 37, 29, 21, 13, 5,  //
                    63, 55, 47, 39, 31, 23, 15, 7};
const int IP_INV[64] = {40, 8, 48, 16, 56, 24, 64, 32,  //
                        39, 7, 47, 15, 55, 23, 63, 31,  //
                        38, 6, 46, 14, 54, 22, 62, 30,  //
                        37, 5, 45, 13, 53, 21, 61, 29,  //
                        36, 4, 44, 12, 52, 20, 60, 28,  //
                        35, 3, 43, 11, 51, 19, 59, 27,  //
                        34, 2, 42, 10, 50, 18, 58, 26,  //
                        33, 1, 41, 9,  49, 17, 57, 25};
const int E[48] = {32, 1,  2,  3,  4,  5,   //
                   4,  5,  6,  7,  8,  9,   //
                   8,  9,  10, 11, 12, 13,  //
                   12, 13, 14, 15, 16, 17,  //
                   16, 17, 18, 19, 20, 21,  //
                   20, 21, 22, 23, 24, 25,  //
                   24, 25, 26, 27, 28, 29,  //
                   28, 29, 30, 31, 32, 1};
const int P[32] = {16, 7,  20, 21,  //
                   29, 12, 28, 17,  //
                   1,  15, 23, 26,  //
                   5,  18, 31, 10,  //
                   2,  8,  24, 14,  //
                   32, 27, 3,  9,   //
                   19, 13, 30, 6,   //
                   22, 11, 4,  25};
const int PC1[56] = {57, 49, 41, 33, 25, 17, 9,   //
                     1,  58, 50, 42, 34, 26, 18,  //
                     10, 2,  59, 51, 43, 35, 27,  //
                     19, 11, 3,  60, 52, 44, 36,  //
                     63, 55, 47, 39, 31, 23, 15,  //
                     7,  62, 54, 46, 38, 30, 22,  //
                     14, 6,  61, 53, 45, 37, 29,  //
                     21, 13, 5,  28, 20, 12, 4};
const int PC2[48] = {14, 17, 11, 24, 1,  5,   //
                     3,  28, 15, 6,  21, 10,  //
                     23, 19, 12, 4,  26, 8,   //
                     16, 7,  27, 20, 13, 2,   //
                     41, 52, 31, 37, 47, 55,  //
                     30, 40, 51, 45, 33, 48,  //
                     44, 49, 39, 56, 34, 53,  //
                     46, 42, 50, 36, 29, 32};
// The shifts add up to 28, so after round 16 both halves are back at their PC1 values.
const int SHIFTS[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
const int S[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// Tables hold 1-based bit positions: with IP, out[1] takes in[58]; entries past n stay zero.
Bits select(const Bits& in, const int* table, int n) {
    Bits out{};
    for (int i = 1; i <= n; ++i) out[i] = in[table[i - 1]];
    return out;
}

// Rotates within bits 1..28: with 2 places out[1] is in[3], out[27] is in[1] and out[28] is in[2].
Bits rotateLeft28(const Bits& in, int places) {
    Bits out{};
    for (int i = 1; i <= 28; ++i) out[i] = in[(i - 1 + places) % 28 + 1];
    return out;
}

struct Halves {
    Bits l, r;
};

// Returns L16 and R16 as the last round leaves them, with no exchange; the callers choose the
// order for finish.
Halves runRounds(const uint8_t key[8], const uint8_t in[8], const DesConventions& c, bool decrypt) {
    const std::array<Bits, 17> k = referenceSubkeys(key, c);
    const Bits ip = select(bytesToBits(in, 8, c.lowBitFirst), IP, 64);
    Halves h{};
    for (int i = 1; i <= 32; ++i) {
        h.l[i] = ip[i];
        h.r[i] = ip[32 + i];
    }
    for (int round = 1; round <= 16; ++round) {
        // Decryption takes K16 in round 1 and K1 in round 16.
        const Bits& key = k[decrypt ? 17 - round : round];
        Bits f = referenceF(h.r, key, c);
        Bits next{};
        for (int i = 1; i <= 32; ++i) next[i] = h.l[i] ^ f[i];
        h.l = h.r;
        h.r = next;
    }
    return h;
}

// first fills bits 1..32 and second bits 33..64 before the inverse permutation.
void finish(const Bits& first, const Bits& second, uint8_t out[8], const DesConventions& c) {
    Bits joined{};
    for (int i = 1; i <= 32; ++i) {
        joined[i] = first[i];
        joined[32 + i] = second[i];
    }
    bitsToBytes(select(joined, IP_INV, 64), 8, out, c.lowBitFirst);
}

}  // namespace

Bits bytesToBits(const uint8_t* bytes, int count, bool lowBitFirst) {
    Bits bits{};
    for (int k = 1; k <= 8 * count; ++k) {
        // Bit k comes from byte (k-1)/8, most significant bit first by default: 0x80 sets bit 1,
        // or bit 8 with lowBitFirst.
        int bit = (k - 1) % 8;
        bits[k] = (bytes[(k - 1) / 8] >> (lowBitFirst ? bit : 7 - bit)) & 1;
    }
    return bits;
}

void bitsToBytes(const Bits& bits, int count, uint8_t* bytes, bool lowBitFirst) {
    // Zeroed first because the bits are ORed in.
    for (int i = 0; i < count; ++i) bytes[i] = 0;
    for (int k = 1; k <= 8 * count; ++k) {
        int bit = (k - 1) % 8;
        bytes[(k - 1) / 8] |= uint8_t(bits[k] << (lowBitFirst ? bit : 7 - bit));
    }
}

Bits referenceF(const Bits& r, const Bits& k, const DesConventions& c) {
    Bits x = select(r, E, 48);
    for (int i = 1; i <= 48; ++i) x[i] ^= k[i];
    Bits s{};
    for (int box = 0; box < 8; ++box) {
        // b points one before the box's six bits, so b[1]..b[6] are x[6*box+1]..x[6*box+6].
        const uint8_t* b = &x[6 * box];  // b[1]..b[6]
        // The outer bits pick the row and the inner four the column: bits 1,0,1,1,0,1 give row 3
        // and column 6.
        int row = 2 * b[1] + b[6];
        int column = 8 * b[2] + 4 * b[3] + 2 * b[4] + b[5];
        int v = S[box][row][column];
        for (int j = 1; j <= 4; ++j)
            s[4 * box + j] = c.sboxLowBitFirst ? (v >> (j - 1)) & 1 : (v >> (4 - j)) & 1;
    }
    return select(s, P, 32);
}

std::array<Bits, 17> referenceSubkeys(const uint8_t key[8], const DesConventions& c) {
    const Bits pc1 = select(bytesToBits(key, 8, c.lowBitFirst), PC1, 56);
    Bits cHalf{}, dHalf{};
    for (int i = 1; i <= 28; ++i) {
        cHalf[i] = pc1[i];
        dHalf[i] = pc1[28 + i];
    }
    // Entry 0 stays empty, so subkeys are indexed by round, 1 to 16.
    std::array<Bits, 17> subkeys{};
    for (int round = 1; round <= 16; ++round) {
        cHalf = rotateLeft28(cHalf, SHIFTS[round - 1]);
        dHalf = rotateLeft28(dHalf, SHIFTS[round - 1]);
        Bits cd{};
        for (int i = 1; i <= 28; ++i) {
            cd[i] = cHalf[i];
            cd[28 + i] = dHalf[i];
        }
        subkeys[round] = select(cd, PC2, 48);
    }
    return subkeys;
}

void referenceEncrypt(const uint8_t key[8], const uint8_t in[8], uint8_t out[8],
                      const DesConventions& c) {
    Halves h = runRounds(key, in, c, false);
    if (c.exchangeHalves)
        finish(h.r, h.l, out, c);
    else
        finish(h.l, h.r, out, c);
}

// With the halves exchanged, DES decrypts by running the same rounds with the
// subkeys in reverse order. Without the exchange the output L16 R16 is fed
// back through IP, so undoing it takes the rounds backwards:
// (L, R) <- (R xor f(L, K_i), L) for i = 16..1.
void referenceDecrypt(const uint8_t key[8], const uint8_t in[8], uint8_t out[8],
                      const DesConventions& c) {
    if (c.exchangeHalves) {
        Halves h = runRounds(key, in, c, true);
        finish(h.r, h.l, out, c);
        return;
    }
    const std::array<Bits, 17> k = referenceSubkeys(key, c);
    const Bits ip = select(bytesToBits(in, 8, c.lowBitFirst), IP, 64);
    Bits l{}, r{};
    for (int i = 1; i <= 32; ++i) {
        l[i] = ip[i];
        r[i] = ip[32 + i];
    }
    // The subkeys run from K16 down to K1, the reverse of encryption.
    for (int round = 16; round >= 1; --round) {
        Bits f = referenceF(l, k[round], c);
        Bits previous{};
        for (int i = 1; i <= 32; ++i) previous[i] = r[i] ^ f[i];
        r = l;
        l = previous;
    }
    finish(l, r, out, c);
}

}  // namespace bx::test
