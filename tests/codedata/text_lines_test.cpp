/*
 * Tests the line helpers. copyUpTo is checked for bounded copying. LineReader splits a whole text
 * into numbered lines cut to kMaxLineChars. LineSplitter must produce exactly the same lines when
 * the text is fed in pieces of any size and then finished. Its line handler can stop the feed by
 * returning false.
 */
#include "codedata/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace bx::codedata {
namespace {

// The copy stops at the stop character, the end of the text or the capacity, whichever comes
// first. It returns the count and writes no terminator. Example: "abc|def" with capacity 2 copies
// "ab".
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

// Text arriving in pieces of any size gives the lines, numbers and cuts the
// whole text gives: line ends split between pieces (CR | LF), long lines
// split anywhere, a last line without its end.
TEST(LineSplitter, PiecesGiveTheLinesOfTheWholeText) {
    const std::string longLine(kMaxLineChars + 70, 'y');
    const std::string texts[] = {
        "\r\nfirst\r\r\n" + longLine + "\nlast",
        "a\rb\nc\r\nd\n\re\r",
        "\n\n\r\r",
        longLine + "\r\n" + longLine.substr(0, kMaxLineChars) + "\r\n" + longLine,
        "",
        "x",
    };
    std::mt19937 random(7);
    for (const std::string& text : texts) {
        std::vector<std::pair<uint32_t, std::string>> whole;
        LineReader reader(text);
        TextLine line;
        while (reader.next(&line)) whole.push_back({line.number, std::string(line.text)});
        for (int round = 0; round < 200; ++round) {
            std::vector<std::pair<uint32_t, std::string>> pieces;
            auto collect = [&](const TextLine& l) {
                pieces.push_back({l.number, std::string(l.text)});
                return true;
            };
            LineSplitter splitter;
            size_t at = 0;
            while (at < text.size()) {
                const size_t n =
                    std::min<size_t>(text.size() - at, random() % (round < 100 ? 4 : 1500));
                splitter.feed(std::string_view(text).substr(at, n), collect);  // empty pieces too
                at += n;
            }
            // finish delivers a last line that has no line end, such as "last" or "x".
            splitter.finish(collect);
            ASSERT_EQ(pieces, whole)
                << testing::PrintToString(text.substr(0, 40)) << " round " << round;
        }
    }
}

TEST(LineSplitter, StopsWhenTheLineHandlerSaysSo) {
    LineSplitter splitter;
    std::vector<uint32_t> seen;
    const bool all = splitter.feed("a\nb\nc\n", [&](const TextLine& l) {
        seen.push_back(l.number);
        return l.number < 2;
    });
    EXPECT_FALSE(all);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2}));
}

}  // namespace
}  // namespace bx::codedata
