#include "codedata/text_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace bx::codedata {
namespace {

TEST(CopyUpTo, CopiesBeforeTheStopCharacterWithinCapacity) {
    const struct {
        const char* text;
        char stop;
        size_t capacity;
        const char* copied;
    } cases[] = {
        {"abc|def", '|', 10, "abc"}, {"abcdef", '|', 10, "abcdef"},
        {"abc|def", '|', 2, "ab"},   {"|abc", '|', 10, ""},
        {"", '|', 10, ""},           {"a|b|c", '|', 10, "a"},
    };
    for (const auto& c : cases) {
        char dest[16];
        std::memset(dest, '#', sizeof dest);
        const size_t n = copyUpTo(dest, c.capacity, c.text, c.stop);
        EXPECT_EQ(std::string(dest, n), c.copied) << c.text;
        EXPECT_EQ(dest[n], '#') << c.text;  // nothing written past the copy
    }
}

TEST(LineReader, LongLinesAreCutAndNumbersCountEmptyLines) {
    const std::string longLine(kMaxLineChars + 50, 'x');
    const std::string text = "\r\nfirst\r\r\n" + longLine + "\nlast";
    LineReader reader(text);
    std::vector<std::pair<uint32_t, size_t>> seen;
    TextLine line;
    while (reader.next(&line)) seen.push_back({line.number, line.text.size()});
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, size_t>>{{2, 5}, {4, kMaxLineChars}, {5, 4}}));
}

}  // namespace
}  // namespace bx::codedata
