/*
 * Checks deriveLinkKeys against its rule: the multiplier is the sum of the eight id bytes modulo
 * 256, or a nonzero fallback when that is 0; each k1 byte is id byte plus one times the
 * multiplier; k2 is the id enciphered under k1.
 */
#include "seal/link_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "seal/block_cipher.h"

namespace bx::seal {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(LinkKeys, MultiplierIsTheIdSumOrTheFallback) {
    struct Case {
        Bytes id;
        uint8_t s;
    };
    // 0xFF + 0xFF + 3 = 513 wraps to 1; 0x80 + 0x80 = 256 wraps to 0 and takes the fallback.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, 36},
        {{0xFF, 0xFF, 0, 0, 0, 0, 0, 3}, 1},
        {{0x80, 0x80, 0, 0, 0, 0, 0, 0}, kLinkKeyFallbackMultiplier},
        {{0, 0, 0, 0, 0, 0, 0, 0}, kLinkKeyFallbackMultiplier},
    };
    static_assert(kLinkKeyFallbackMultiplier != 0);
    for (const Case& c : cases) {
        EXPECT_EQ(linkKeyMultiplier(c.id.data()), c.s);
        const LinkKeys keys = deriveLinkKeys(c.id.data());
        for (int i = 0; i < 8; ++i) EXPECT_EQ(keys.k1[i], uint8_t((c.id[i] + 1) * c.s)) << i;
        uint8_t k2[8];
        BlockCipher(keys.k1, 8).encryptBlock(k2, c.id.data());
        EXPECT_EQ(Bytes(k2, k2 + 8), Bytes(keys.k2, keys.k2 + 8));
    }
}

}  // namespace
}  // namespace bx::seal
