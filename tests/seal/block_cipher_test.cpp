/*
 * Checks a DES reference against standard DES, then uses it under the variant conventions to fix
 * known answers for BlockCipher. BlockCipher must match those answers, undo them with
 * decryptBlock, and cipher whole 8-byte blocks in a buffer, in place or not. Each block is
 * enciphered on its own, the key is taken as 8 bytes with zero padding, and each object keeps its
 * own schedule. A buffer whose length is not a multiple of 8 is refused and left untouched. Small
 * helpers parse and print hex and reverse a byte's bit order.
 */
#include "seal/block_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "des_reference.h"

namespace bx::seal {
namespace {

using test::kStandardDes;
using test::kVariantDes;

// Eight bytes held by value, so a block can be zeroed with {} and copied by assignment.
struct Block {
    uint8_t b[8];
};

// Reads 16 hex digits, two per byte with the high digit first, so text must hold at least that
// many.
Block fromHex(const char* text) {
    Block block{};
    for (int i = 0; i < 8; ++i)
        block.b[i] = uint8_t(std::stoul(std::string(text + 2 * i, 2), 0, 16));
    return block;
}

// Upper-case digits, high nibble first, so the output compares directly with the expected strings.
std::string toHex(const uint8_t* b, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

// Bit i of v becomes bit 7 − i; for example 0x01 gives 0x80 and 0x03 gives 0xC0.
uint8_t reverseByte(uint8_t v) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = uint8_t(r << 1 | ((v >> i) & 1));
    return r;
}

// The reference must be DES itself when given the standard conventions: the
// published FIPS examples and Rivest's iterated test (16 alternating
// encryptions and decryptions, each keyed by the previous result), which
// between them reach most S-box entries.
TEST(DesReference, IsStandardDesWithStandardConventions) {
    struct Case {
        const char *key, *plain, *cipher;
    };
    for (const Case& c : {Case{"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
                          Case{"0E329232EA6D0D73", "8787878787878787", "0000000000000000"}}) {
        Block key = fromHex(c.key), plain = fromHex(c.plain), out{};
        test::referenceEncrypt(key.b, plain.b, out.b, kStandardDes);
        EXPECT_EQ(toHex(out.b, 8), c.cipher) << c.key;
    }
    Block x = fromHex("9474B8E8C73BCA7D");
    for (int i = 0; i < 16; ++i) {
        Block next{};
        if (i % 2 == 0)
            test::referenceEncrypt(x.b, x.b, next.b, kStandardDes);
        else
            test::referenceDecrypt(x.b, x.b, next.b, kStandardDes);
        // next is a separate block because key and input both alias x during the call.
        x = next;
    }
    EXPECT_EQ(toHex(x.b, 8), "1B1A2DDB4C642438");
}

// Round 1 worked by hand for the all-zero key and block. The subkeys of a
// zero key are zero and R0 = 0, so every S-box sees row 0, column 0:
//   S1..S8 = 14, 15, 10, 7, 2, 12, 4, 13
// written lowest bit first into positions 1-4, 5-8, ...:
//   0111 1111 0101 1110 0100 0011 0010 1011
// P (16 7 20 21 29 12 28 17 | 1 15 23 26 5 18 31 10 | 2 8 24 14 32 27 3 9 |
//    19 13 30 6 22 11 4 25) then gives bits 1..32:
//   01001100 01101111 11111110 01010010
// and, bit 1 of each byte being its lowest bit, the bytes 32 F6 7F 4A.
TEST(DesReference, FirstRoundMatchesHandWork) {
    test::Bits zero{};
    uint8_t f[4];
    test::bitsToBytes(test::referenceF(zero, zero, kVariantDes), 4, f, true);
    EXPECT_EQ(toHex(f, 4), "32F67F4A");
}

// Known answers of the program's cipher, computed with the reference above
// under the variant's conventions (and re-checked by it here).
struct KnownAnswer {
    const char *key, *plain, *cipher;
};
const KnownAnswer kKnownAnswers[] = {
    {"0000000000000000", "0000000000000000", "ACEC93D9A7C03C98"},
    {"0000000000000000", "0123456789ABCDEF", "556E9C9EDC1A6B04"},
    {"133457799BBCDFF1", "0123456789ABCDEF", "D172A2135BDCCB97"},
    {"5152535455565758", "0102030405060708", "EAF718E079CCD979"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "53136C26583FC367"},
    {"515A4C4D52343036", "FFFFFFFFFFFFFFFF", "792DF933F8DC1576"},  // firmware key, header room
};

TEST(BlockCipher, KnownAnswers) {
    for (const KnownAnswer& k : kKnownAnswers) {
        Block key = fromHex(k.key), plain = fromHex(k.plain), out{}, back{}, ref{};
        // The table entry is first checked against the reference, then the cipher against the
        // table, and decryption must undo it.
        test::referenceEncrypt(key.b, plain.b, ref.b, kVariantDes);
        EXPECT_EQ(toHex(ref.b, 8), k.cipher) << "reference, key " << k.key;

        BlockCipher cipher(key.b, 8);
        cipher.encryptBlock(out.b, plain.b);
        EXPECT_EQ(toHex(out.b, 8), k.cipher) << "key " << k.key;
        cipher.decryptBlock(back.b, out.b);
        EXPECT_EQ(toHex(back.b, 8), k.plain) << "key " << k.key;
    }
}

// Rules out that the variant is standard DES, either directly or with each byte of key, input and
// output bit-reversed.
TEST(BlockCipher, DiffersFromStandardDesEvenWithBitsReversed) {
    for (const KnownAnswer& k : kKnownAnswers) {
        Block key = fromHex(k.key), plain = fromHex(k.plain), out{};
        Block rkey{}, rplain{};
        for (int i = 0; i < 8; ++i) {
            rkey.b[i] = reverseByte(key.b[i]);
            rplain.b[i] = reverseByte(plain.b[i]);
        }
        test::referenceEncrypt(rkey.b, rplain.b, out.b, kStandardDes);
        for (uint8_t& v : out.b) v = reverseByte(v);
        EXPECT_NE(toHex(out.b, 8), k.cipher) << "key " << k.key;
        test::referenceEncrypt(key.b, plain.b, out.b, kStandardDes);
        EXPECT_NE(toHex(out.b, 8), k.cipher) << "key " << k.key;
    }
}

TEST(BlockCipher, DecryptRestoresAnyWholeBlockBuffer) {
    // A fixed seed makes any failure repeat with the same keys and data.
    std::mt19937 random(12345);
    // Every length is a whole number of blocks, 0 included, which must succeed with nothing to
    // cipher.
    for (size_t length : {size_t(0), size_t(8), size_t(16), size_t(88), size_t(4096)}) {
        std::vector<uint8_t> key(8), plain(length);
        for (auto& v : key) v = uint8_t(random());
        for (auto& v : plain) v = uint8_t(random());
        BlockCipher cipher(key.data(), key.size());

        std::vector<uint8_t> sealed(length), restored(length);
        ASSERT_EQ(cipher.cipherBuffer(sealed.data(), plain.data(), length, Encrypt), CipherOk);
        ASSERT_EQ(cipher.cipherBuffer(restored.data(), sealed.data(), length, Decrypt), CipherOk);
        EXPECT_EQ(restored, plain) << length;
        // Skipped for length 0, where both vectors are empty.
        if (length) {
            EXPECT_NE(sealed, plain) << length;
        }

        // In place must give the same bytes as out of place, so no input byte may be read after
        // its output has been written over it.
        std::vector<uint8_t> inPlace = plain;  // output over input
        cipher.cipherBuffer(inPlace.data(), inPlace.data(), length, Encrypt);
        EXPECT_EQ(inPlace, sealed);
        cipher.cipherBuffer(inPlace.data(), inPlace.data(), length, Decrypt);
        EXPECT_EQ(inPlace, plain);
    }
}

// Three identical blocks give three identical results, each equal to the single block's: there is
// no chaining between blocks.
TEST(BlockCipher, BlocksAreEncipheredEachByItself) {
    const Block key = fromHex("133457799BBCDFF1");
    BlockCipher cipher(key.b, 8);
    Block one = fromHex("0123456789ABCDEF"), single{};
    cipher.encryptBlock(single.b, one.b);
    uint8_t buffer[24];
    for (int i = 0; i < 3; ++i) std::memcpy(buffer + 8 * i, one.b, 8);
    cipher.cipherBuffer(buffer, buffer, sizeof buffer, Encrypt);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(toHex(buffer + 8 * i, 8), toHex(single.b, 8));
}

// Shorter keys are padded with zero bytes; longer keys use only their first 8 bytes.
TEST(BlockCipher, KeyIsFirstEightBytesZeroPadded) {
    const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t shortKey[3] = {'Q', 'Z', 'L'};
    const uint8_t padded[8] = {'Q', 'Z', 'L', 0, 0, 0, 0, 0};
    const uint8_t longKey[10] = {'Q', 'Z', 'L', 'M', 'R', '4', '0', '6', 'x', 'y'};
    uint8_t a[8], b[8];
    BlockCipher(shortKey, 3).encryptBlock(a, plain);
    BlockCipher(padded, 8).encryptBlock(b, plain);
    EXPECT_EQ(toHex(a, 8), toHex(b, 8));
    BlockCipher(longKey, 10).encryptBlock(a, plain);
    BlockCipher(longKey, 8).encryptBlock(b, plain);
    EXPECT_EQ(toHex(a, 8), toHex(b, 8));
    BlockCipher().encryptBlock(a, plain);  // no key yet: the zero key
    BlockCipher(padded, 0).encryptBlock(b, plain);
    EXPECT_EQ(toHex(a, 8), toHex(b, 8));
}

// Each object keeps its own schedule: setting a key on one never changes another.
TEST(BlockCipher, ObjectsDoNotShareTheSchedule) {
    const Block keyA = fromHex("133457799BBCDFF1"), keyB = fromHex("0E329232EA6D0D73");
    const Block plain = fromHex("0123456789ABCDEF");
    // b starts unkeyed and is keyed between a's two encryptions, which must still agree.
    BlockCipher a(keyA.b, 8), b;
    Block before{}, after{};
    a.encryptBlock(before.b, plain.b);
    b.setCipherKey(keyB.b, 8);
    a.encryptBlock(after.b, plain.b);
    EXPECT_EQ(toHex(before.b, 8), toHex(after.b, 8));
}

TEST(BlockCipher, RefusesPartialBlocksWithoutTouchingTheBuffer) {
    BlockCipher cipher;
    // None is a multiple of 8; the last far exceeds the 16-byte buffer, so the length has to be
    // refused before any byte is read or written.
    for (size_t length : {size_t(1), size_t(7), size_t(12), size_t(0x7FFFFFF9)}) {
        uint8_t buffer[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        uint8_t copy[16];
        std::memcpy(copy, buffer, 16);
        EXPECT_EQ(cipher.cipherBuffer(buffer, buffer, length, Encrypt), CipherBadLength) << length;
        EXPECT_EQ(std::memcmp(buffer, copy, 16), 0);
    }
}

}  // namespace
}  // namespace bx::seal
