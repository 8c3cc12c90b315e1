// Choosing one programmer on the command line: -d INDEX (the number list
// shows, from 1) or -d ID (the 24 hexadecimal digits, or a prefix of at least
// 4 of them that only one programmer has). Without -d there must be exactly
// one programmer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bx::cli {

constexpr int kMinIdPrefix = 4;

// The list index of the chosen programmer, or -1 with *error. ids holds the
// 16-byte identification of each programmer; selector is empty without -d.
int chooseDevice(const std::vector<const uint8_t*>& ids, const std::string& selector,
                 std::string* error);

// Several programmers: "all" (every programmer in list order) or a list of
// numbers and ids separated by commas ("1,3", "53494D...01,53494D...02"),
// each chosen as by chooseDevice, in the order given. Empty with *error when
// a part chooses nothing, is empty, or chooses a programmer a second time.
std::vector<int> chooseDevices(const std::vector<const uint8_t*>& ids, const std::string& selector,
                               std::string* error);

}  // namespace bx::cli
