#include "codedata/record_hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/text.h"

namespace bx::codedata {
namespace {

// The readers' decoder gives what the program's shared helper gives, on
// texts mixing digits of both cases, blanks and other characters.
TEST(RecordHex, SameBytesAsTheSharedHelper) {
    const char alphabet[] = "0123456789abcdefABCDEF  \tgG:xZ\x01\xff";
    std::mt19937 random(99);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        const int capacity = int(random() % 24);
        uint8_t ours[64] = {}, shared[64] = {};
        const int n = recordHexToBytes(ours, capacity, text);
        ASSERT_EQ(n, hexPairsToBytes(shared, capacity, text)) << testing::PrintToString(text);
        ASSERT_EQ(std::memcmp(ours, shared, sizeof ours), 0) << testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace bx::codedata
