#include "platform/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace bx {
namespace {

// "程序初始化失败!!" and friends in GBK, byte for byte.
struct GbkCase {
    const char* utf8;
    std::vector<uint8_t> gbk;
};

const GbkCase kGbkCases[] = {
    {"", {}},
    {"START", {'S', 'T', 'A', 'R', 'T'}},
    {"下载成功!!", {0xCF, 0xC2, 0xD4, 0xD8, 0xB3, 0xC9, 0xB9, 0xA6, '!', '!'}},
    {"编程器", {0xB1, 0xE0, 0xB3, 0xCC, 0xC6, 0xF7}},
    {"A中B", {'A', 0xD6, 0xD0, 'B'}},
};

TEST(Gbk, RoundTripsByteForByte) {
    for (const GbkCase& c : kGbkCases) {
        const std::string gbk(c.gbk.begin(), c.gbk.end());
        bool lossy = true;
        EXPECT_EQ(utf8ToGbk(c.utf8, &lossy), gbk) << c.utf8;
        EXPECT_FALSE(lossy);
        EXPECT_EQ(gbkToUtf8(gbk, &lossy), c.utf8);
        EXPECT_FALSE(lossy);
    }
}

TEST(Gbk, InvalidBytesBecomeReplacementCharactersWithoutSwallowingText) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string gbk, utf8;
    } cases[] = {
        {"\xFF"
         "A",
         replacement + "A"},                       // never a lead byte
        {"\x80", replacement},                     // lone 0x80
        {"A\xD6", "A" + replacement},              // truncated at the end
        {"\xD6 A\xD6\xD0", replacement + " A中"},  // bad trail byte keeps the ASCII after it
    };
    for (const Case& c : cases) {
        bool lossy = false;
        EXPECT_EQ(gbkToUtf8(c.gbk, &lossy), c.utf8);
        EXPECT_TRUE(lossy);
    }
}

TEST(Gbk, UnrepresentableOrBrokenUtf8BecomesQuestionMarks) {
    struct Case {
        std::string utf8, gbk;
    } cases[] = {
        {"a\xF0\x9F\x98\x80"
         "b",
         "a?b"},              // an emoji: one "?" for the whole character
        {"a\xC3(b", "a?(b"},  // broken sequence: one "?" per bad byte
        {"\xE4\xB8", "?"},    // truncated at the end
    };
    for (const Case& c : cases) {
        bool lossy = false;
        EXPECT_EQ(utf8ToGbk(c.utf8, &lossy), c.gbk) << c.utf8;
        EXPECT_TRUE(lossy);
    }
}

TEST(Gbk, LongTextCrossesTheConversionBuffer) {
    std::string utf8;
    for (int i = 0; i < 5000; ++i) utf8 += "编程器";
    EXPECT_EQ(gbkToUtf8(utf8ToGbk(utf8)), utf8);
}

TEST(Utf8, Validation) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"中文", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE4\xB8", false},          // truncated
        {"\x80", false},              // lone continuation
        {"\xD6\xD0", false},          // GBK "中"
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8, DecodeTextFileTellsWhichEncodingItFound) {
    bool wasGbk = true;
    EXPECT_EQ(decodeTextFile("中文", &wasGbk), "中文");
    EXPECT_FALSE(wasGbk);
    EXPECT_EQ(decodeTextFile("\xD6\xD0\xCE\xC4", &wasGbk), "中文");
    EXPECT_TRUE(wasGbk);
}

// A model name or message from a file must not drive the terminal: every
// control character shows as an escape, the rest of the text stays.
TEST(TerminalText, ControlCharactersAreEscaped) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"R5F100LE", "R5F100LE"},
        {"\x1B]0;owned\x07R5F", "\\x1B]0;owned\\x07R5F"},
        {"a\tb\r\nc\x7F", "a\\x09b\\x0D\\x0Ac\\x7F"},
        {"\xC2\x9B"
         "31m",
         "\\u009B31m"},                                    // C1 CSI, UTF-8 encoded
        {"下载成功!! \xC2\xA0é", "下载成功!! \xC2\xA0é"},  // printable text is kept
        {std::string("x\0y", 3), "x\\x00y"},
        {"\xC2", "\xC2"},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << c.in;
}

TEST(HexPairs, Rules) {
    struct Case {
        const char* text;
        int capacity;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"", 16, {}},
        {"10000000", 16, {0x10, 0x00, 0x00, 0x00}},
        {"aB cD", 16, {0xAB, 0xCD}},
        {"a b", 16, {0xAB}},     // blanks between the two digits of a pair too
        {"1\t2 3", 16, {0x12}},  // the lone final "3" is dropped
        {"G1", 16, {0x01}},      // a non-digit counts as 0 in its place
        {"1G", 16, {0x10}},
        {"0102030405", 3, {1, 2, 3}},  // stops at capacity
    };
    for (const Case& c : cases) {
        uint8_t out[16] = {};
        int n = hexPairsToBytes(out, c.capacity, c.text);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.text;
    }
}

TEST(SkippingNumbers, DecimalAndHexTakeDigitsOnly) {
    struct Case {
        const char* text;
        uint32_t dec, hex;
        int decDigits;
    } cases[] = {
        {"", 0, 0, 0},
        {"255", 255, 0x255, 3},
        {"2x5", 25, 0x25, 2},         // the log's colour triples
        {"0x1000", 1000, 0x1000, 5},  // "x" skipped
        {"1 024", 1024, 0x1024, 4},
        {"4294967296", 0, 0x94967296, 10},  // wraps at 32 bits
        {"ff", 0, 0xFF, 0},
    };
    for (const Case& c : cases) {
        int digits = -1;
        EXPECT_EQ(parseDecimalSkipping(c.text, &digits), c.dec) << c.text;
        EXPECT_EQ(digits, c.decDigits) << c.text;
        EXPECT_EQ(parseHexSkipping(c.text), c.hex) << c.text;
    }
}

}  // namespace
}  // namespace bx
