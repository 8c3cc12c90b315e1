// The program's 64-bit block cipher, a DES variant. It uses the DES tables
// unchanged but numbers the bits of each byte from the least significant
// end, writes each S-box value lowest bit first, and does not exchange the
// halves after the sixteenth round. Blocks are enciphered one by one (no
// chaining, no padding).
//
// Each BlockCipher holds its own key schedule, so separate objects may be
// used on separate threads at the same time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bx::seal {

enum CipherDirection : bool { Encrypt = false, Decrypt = true };

enum CipherResult : int {
    CipherOk = 0,
    CipherBadLength = 1,  // not a multiple of 8, or over kCipherMaxLength
};

constexpr size_t kCipherBlock = 8;
constexpr size_t kCipherMaxLength = 0x7FFFFFF8;

class BlockCipher {
  public:
    // The schedule of the all-zero key until setCipherKey is called.
    BlockCipher() = default;
    BlockCipher(const uint8_t* key, size_t length) { setCipherKey(key, length); }

    // Builds the key schedule from the first min(length, 8) key bytes,
    // zero-padded to 8.
    void setCipherKey(const uint8_t* key, size_t length);

    // Enciphers or deciphers length / 8 blocks. `out` may be `in` itself.
    // A length that is not a multiple of 8 (or too large) changes nothing
    // and gives CipherBadLength; 0 is a valid empty buffer.
    int cipherBuffer(uint8_t* out, const uint8_t* in, size_t length,
                     CipherDirection direction) const;

    void encryptBlock(uint8_t out[8], const uint8_t in[8]) const;
    void decryptBlock(uint8_t out[8], const uint8_t in[8]) const;

  private:
    // Round keys K1..K16, each as the round function takes it: its eight
    // six-bit groups in two words (see block_cipher.cpp).
    uint64_t subkeys_[16] = {};
};

}  // namespace bx::seal
