/*
 * Derives a programmer's link keys: k1 from each identity byte and the byte sum, then k2 by
 * enciphering the identity under k1.
 */
#include "seal/link_keys.h"

#include "seal/block_cipher.h"

namespace bx::seal {

uint8_t linkKeyMultiplier(const uint8_t id[8]) {
    unsigned sum = 0;
    for (int i = 0; i < kLinkIdBytes; ++i) sum += id[i];
    uint8_t s = uint8_t(sum);
    // A sum of 0 mod 256 would make every k1 byte zero.
    return s ? s : kLinkKeyFallbackMultiplier;
}

LinkKeys deriveLinkKeys(const uint8_t id[8]) {
    LinkKeys keys{};
    uint8_t s = linkKeyMultiplier(id);
    for (int i = 0; i < kLinkIdBytes; ++i) keys.k1[i] = uint8_t((id[i] + 1) * s);
    BlockCipher(keys.k1, sizeof keys.k1).encryptBlock(keys.k2, id);
    return keys;
}

}  // namespace bx::seal
