/*
 * Maps a "-d" selector onto indexes into a list of programmer ids. chooseDevice picks one
 * programmer: an empty selector is accepted only when exactly one is present, a short all-digit
 * selector is a 1-based number, and anything else is a hex prefix that must match one formatted id
 * only. chooseDevices applies chooseDevice to each comma-separated part, or takes every index for
 * "all", and rejects repeats. Errors go to *error, with -1 or an empty vector returned.
 */
#include "cli/device_choice.h"

#include <cctype>

#include "link/device_id.h"

namespace bx::cli {

namespace {

bool allDigits(const std::string& s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

bool allHex(const std::string& s) {
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int chooseDevice(const std::vector<const uint8_t*>& ids, const std::string& selector,
                 std::string* error) {
    const int count = int(ids.size());
    if (count == 0) {
        *error = "no programmer found";
        return -1;
    }
    if (selector.empty()) {
        if (count == 1) return 0;
        *error = std::to_string(count) + " programmers found: choose one with -d INDEX or -d ID";
        return -1;
    }
    // Only digit strings shorter than kMinIdPrefix are numbers. A longer all-digit string falls
    // through and is matched as an id prefix.
    if (allDigits(selector) && selector.size() < size_t(kMinIdPrefix)) {
        int number = std::stoi(selector);
        if (number >= 1 && number <= count) return number - 1;
        *error = "no programmer number " + selector + " (" + std::to_string(count) + " found)";
        return -1;
    }
    if (!allHex(selector) || selector.size() > 24) {
        *error = "-d " + selector + ": not a programmer number or id";
        return -1;
    }
    // The selector is upper-cased before it is compared with formatDeviceId's text, so "ab12" and
    // "AB12" select the same programmer.
    const std::string prefix = upper(selector);
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (link::formatDeviceId(ids[size_t(i)]).compare(0, prefix.size(), prefix) != 0) continue;
        // A second match makes the prefix ambiguous and fails at once instead of picking the
        // first.
        if (found >= 0) {
            *error = "-d " + selector + ": more than one programmer has this id prefix";
            return -1;
        }
        found = i;
    }
    // When nothing matches, found is still -1 and that is what is returned.
    if (found < 0) *error = "no programmer with id " + selector;
    return found;
}

std::vector<int> chooseDevices(const std::vector<const uint8_t*>& ids, const std::string& selector,
                               std::string* error) {
    std::vector<int> chosen;
    if (ids.empty()) {
        *error = "no programmer found";
        return chosen;
    }
    // Only the exact word "all" selects every programmer, in list order.
    if (selector == "all") {
        for (int i = 0; i < int(ids.size()); ++i) chosen.push_back(i);
        return chosen;
    }
    size_t at = 0;
    for (;;) {
        const size_t comma = selector.find(',', at);
        const std::string part =
            selector.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // Empty parts are errors: "1,,2", a leading comma and a trailing comma all fail.
        if (part.empty()) {
            *error = "-d " + selector + ": an empty entry in the list";
            return {};
        }
        const int index = chooseDevice(ids, part, error);
        // chooseDevice has already written the reason into *error.
        if (index < 0) return {};
        // Repeats are found by index, so a number and an id naming the same programmer ("1,AB12…")
        // are caught as well.
        for (int earlier : chosen)
            if (earlier == index) {
                *error = "-d " + selector + ": programmer " + std::to_string(index + 1) + " (" +
                         link::formatDeviceId(ids[size_t(index)]) + ") is named twice";
                return {};
            }
        chosen.push_back(index);
        if (comma == std::string::npos) return chosen;
        at = comma + 1;
    }
}

}  // namespace bx::cli
