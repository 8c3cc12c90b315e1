// The programmer's information record (versions and programming counters):
// the query on a connected port and the text block the log shows.
#pragma once

#include <cstdint>
#include <string>

namespace bx::link {

struct UsbPort;

constexpr int kInfoRecordLength = 84;

// Asks the connected programmer for its information record (command 2/192,
// and 2/191 for the second part when the first reply carries code 192).
// Copies the 84 bytes into buffer (capacity at least 84) and returns 84; 0
// when the record could not be read completely.
int queryInfo(UsbPort& port, uint8_t* buffer, int capacity);

// The log text of an information record: "编程器信息:" and a line of stars,
// the versions and counters one a line ("\r\n" line ends), a closing line of
// stars.
std::string formatInfo(const uint8_t* record);

}  // namespace bx::link
