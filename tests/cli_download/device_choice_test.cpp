// Choosing programmers on the command line: one by number or id (prefix),
// several with "all" or a list separated by commas.
#include "cli/device_choice.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace bx::cli {
namespace {

// Each id becomes a 16-byte record whose first 12 bytes come from 24 hex digits; the last 4 stay
// zero. The pointer list is filled only after all records are in place.
struct Ids {
    std::vector<std::vector<uint8_t>> records;
    std::vector<const uint8_t*> pointers;
    explicit Ids(std::vector<std::string> hex) {
        for (const std::string& h : hex) {
            std::vector<uint8_t> r(16);
            hexPairsToBytes(r.data(), 12, h);
            records.push_back(r);
        }
        for (const auto& r : records) pointers.push_back(r.data());
    }
};

// chosen holds zero-based indices, while numbers in a selector count from 1. "AB00" is a prefix of
// the fourth id only, whereas "53494D" is a prefix of the first three, so it is ambiguous. A
// refused selector yields an empty choice.
TEST(DeviceChoice, SeveralProgrammers) {
    const Ids ids({"53494D000000000000000001", "53494D000000000000000002",
                   "53494D000000000000000003", "AB0000000000000000000000"});
    const struct {
        const char* selector;
        std::vector<int> chosen;
        const char* problem;
    } cases[] = {
        {"all", {0, 1, 2, 3}, nullptr},
        {"1,3", {0, 2}, nullptr},
        {"3,1", {2, 0}, nullptr},  // in the order given
        {"53494D000000000000000002,AB00", {1, 3}, nullptr},
        {"4,53494D000000000000000001", {3, 0}, nullptr},
        {"1,1", {}, "is named twice"},
        {"2,53494D000000000000000002", {}, "is named twice"},
        {"1,,2", {}, "an empty entry"},
        {"1,", {}, "an empty entry"},
        {"1,5", {}, "no programmer number 5"},
        {"1,53494D", {}, "more than one programmer"},
        {"1,xyz", {}, "not a programmer number or id"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(chooseDevices(ids.pointers, c.selector, &error), c.chosen) << c.selector;
        if (c.problem) {
            // Only part of the message is checked, so its wording around that part may change.
            EXPECT_NE(error.find(c.problem), std::string::npos) << c.selector << ": " << error;
        }
    }
    std::string error;
    // With no programmers, even "all" chooses nothing and sets this exact error.
    EXPECT_TRUE(chooseDevices({}, "all", &error).empty());
    EXPECT_EQ(error, "no programmer found");
}

}  // namespace
}  // namespace bx::cli
