// The keys bound to one programmer: derived from the first 8 bytes of its
// identity, they seal download projects and firmware update packages for it.
// The programmer (and the simulator standing in for it) derives the same.
#pragma once

#include <cstdint>

namespace bx::seal {

// Used as the multiplier when the identity's first 8 bytes sum to 0 mod 256.
// Host and programmer side must agree on it.
constexpr uint8_t kLinkKeyFallbackMultiplier = 0x6B;

constexpr int kLinkIdBytes = 8;  // identity bytes that enter the keys

struct LinkKeys {
    uint8_t k1[8];  // (id[i] + 1) * s, s = sum of id[0..7] (or the fallback)
    uint8_t k2[8];  // id[0..7] enciphered under k1: the sealing key
};

// The multiplier s for an identity.
uint8_t linkKeyMultiplier(const uint8_t id[8]);

LinkKeys deriveLinkKeys(const uint8_t id[8]);

}  // namespace bx::seal
