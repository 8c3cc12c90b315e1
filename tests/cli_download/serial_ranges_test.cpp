// The custom ID start values of several programmers: k-th start = ID + k x
// stride, the ID one number with its first byte most significant; what
// would make two ranges meet, or a value leave the ID's length, is refused.
#include "cli/serial_ranges.h"

#include <gtest/gtest.h>

#include "codedata/download_project.h"
#include "platform/text.h"

namespace bx::cli {
namespace {

// The limit value that means no limit.
constexpr uint32_t kNone = codedata::kNoLimit;

struct Plan {
    bool ok = false;
    std::vector<std::string> firsts, lasts;
    std::string problem;
};

Plan plan(const std::string& hex, uint32_t length, int count, uint64_t stride, uint32_t limit) {
    // The value is zeroed at its full capacity first, so hex shorter than `length` leaves zero
    // bytes at its end, which is how "01" with length 2 becomes 0100.
    uint8_t value[codedata::kCustomIdMaxLength] = {};
    hexPairsToBytes(value, int(codedata::kCustomIdMaxLength), hex);
    Plan p;
    std::vector<SerialRange> ranges;
    // Both ranges' ends are printed at `length` bytes. A refused plan is expected to leave
    // `ranges` empty.
    p.ok = planSerialRanges(value, length, count, stride, limit, &ranges, &p.problem);
    for (const SerialRange& r : ranges) {
        p.firsts.push_back(serialText(r.first, length));
        p.lasts.push_back(serialText(r.last, length));
    }
    return p;
}

using Texts = std::vector<std::string>;

// First case: with stride 0 the stride is the limit, 100, so the starts are 1, 0x65 and 0xC9, and
// each last serial is start + 99: 0x64, 0xC8 and 0x12C.
TEST(SerialRanges, StartValuesAndLastSerials) {
    const struct {
        const char* name;
        const char* value;
        uint32_t length;
        int count;
        uint64_t stride;
        uint32_t limit;
        Texts firsts, lasts;
    } cases[] = {
        {"stride from the limit", "00000001", 4, 3, 0, 100,
         Texts{"00000001", "00000065", "000000C9"}, Texts{"00000064", "000000C8", "0000012C"}},
        {"stride and a smaller limit", "0100", 2, 2, 0x100, 10, Texts{"0100", "0200"},
         Texts{"0109", "0209"}},
        {"stride without a limit: the range's end", "0100", 2, 2, 0x100, kNone,
         Texts{"0100", "0200"}, Texts{"01FF", "02FF"}},
        {"carry across bytes, first byte most significant", "00FF", 2, 2, 1, 1,
         Texts{"00FF", "0100"}, Texts{"00FF", "0100"}},
        {"a value shorter than the length is padded at its end", "01", 2, 2, 0x10, kNone,
         Texts{"0100", "0110"}, Texts{"010F", "011F"}},
        {"the last range may end at the largest value", "FF00", 2, 2, 0x80, kNone,
         Texts{"FF00", "FF80"}, Texts{"FF7F", "FFFF"}},
        {"one programmer without stride or limit counts to the end", "10", 1, 1, 0, kNone,
         Texts{"10"}, Texts{"FF"}},
        {"24 bytes", "000000000000000000000000000000000000000000000001", 24, 2, 5, 5,
         Texts{"000000000000000000000000000000000000000000000001",
               "000000000000000000000000000000000000000000000006"},
         Texts{"000000000000000000000000000000000000000000000005",
               "00000000000000000000000000000000000000000000000A"}},
    };
    for (const auto& c : cases) {
        const Plan p = plan(c.value, c.length, c.count, c.stride, c.limit);
        ASSERT_TRUE(p.ok) << c.name << ": " << p.problem;
        EXPECT_EQ(p.firsts, c.firsts) << c.name;
        EXPECT_EQ(p.lasts, c.lasts) << c.name;
    }
}

// "FE" with 1 byte, 3 programmers and stride 1 gives the starts FE, FF and 0x100, and the third no
// longer fits. FFF0 + 100 - 1 is 0x10053, which needs three bytes.
TEST(SerialRanges, RangesThatWouldMeetOrOverflowAreRefused) {
    const struct {
        const char* name;
        const char* value;
        uint32_t length;
        int count;
        uint64_t stride;
        uint32_t limit;
        const char* problem;
    } cases[] = {
        {"neither stride nor limit", "01", 1, 2, 0, kNone, "--id-stride N or --limit N"},
        {"stride below the limit", "01", 2, 2, 10, 11, "--id-stride 10 is below --limit 11"},
        {"a start value past the length", "FE", 1, 3, 1, 1, "programmer 3's custom ID start"},
        {"the first start value fits, the second not", "FFFF", 2, 2, 1, kNone,
         "programmer 2's custom ID start value FFFF + 1 x 1 does not fit in 2 bytes"},
        {"counting past the length within the limit", "FFF0", 2, 1, 0, 100,
         "programmer 1 starting at FFF0 would count past"},
    };
    for (const auto& c : cases) {
        const Plan p = plan(c.value, c.length, c.count, c.stride, c.limit);
        EXPECT_FALSE(p.ok) << c.name;
        EXPECT_TRUE(p.firsts.empty()) << c.name;
        EXPECT_NE(p.problem.find(c.problem), std::string::npos) << c.name << ": " << p.problem;
    }
}

}  // namespace
}  // namespace bx::cli
