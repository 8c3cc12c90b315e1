#include "codedata/record_hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/text.h"

namespace bx::codedata {
namespace {

// On texts of digits of both cases and blanks the readers' decoder gives
// what the program's shared helper gives.
TEST(RecordHex, SameBytesAsTheSharedHelperOnDigitsAndBlanks) {
    const char alphabet[] = "0123456789abcdefABCDEF  \t";
    std::mt19937 random(99);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        const int capacity = int(random() % 24);
        uint8_t ours[64] = {}, shared[64] = {};
        char bad = 0;
        const int n = recordHexToBytes(ours, capacity, text, &bad);
        ASSERT_EQ(n, hexPairsToBytes(shared, capacity, text)) << testing::PrintToString(text);
        ASSERT_EQ(std::memcmp(ours, shared, sizeof ours), 0) << testing::PrintToString(text);
    }
}

// Any other character among the digits refuses the record (it used to count
// as 0, so a record whose checksum happened to match loaded wrong bytes).
TEST(RecordHex, OtherCharactersRefuseTheRecord) {
    const struct {
        const char* text;
        int capacity;
        int result;
        char bad;
    } cases[] = {
        {"0G", 8, kRecordBadCharacter, 'G'},
        {"01 02 x3", 8, kRecordBadCharacter, 'x'},
        {"0102:", 8, kRecordBadCharacter, ':'},
        {"01\x01", 8, kRecordBadCharacter, '\x01'},
        {"01\xff", 8, kRecordBadCharacter, '\xff'},
        {"0102\r", 8, kRecordBadCharacter, '\r'},
        {"0102zz", 2, 2, 0},  // past what is asked for: not looked at
        {"0102 \t", 8, 2, 0},
    };
    for (const auto& c : cases) {
        uint8_t out[8] = {};
        char bad = 0;
        EXPECT_EQ(recordHexToBytes(out, c.capacity, c.text, &bad), c.result)
            << testing::PrintToString(c.text);
        EXPECT_EQ(bad, c.bad) << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace bx::codedata
