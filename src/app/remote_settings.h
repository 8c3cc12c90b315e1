// The two remote-operation settings kept in bx.ini: the server address
// ("REMOSTEADDRESS=[...]") and the customer name ("CUSTOMERNAME=[...]").
// settings_file.h reads and writes the file itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bx::app {

constexpr size_t kRemoteAddressMax = 31;  // bytes
constexpr size_t kCustomerNameMax = 127;  // bytes in the GBK form the name travels in

struct RemoteSettings {
    std::string address;       // empty unless a valid dotted IPv4 address was read
    std::string customerName;  // empty when not set
    bool addressConfigured = false;
};

// Four groups of 1 to 3 decimal digits, each below 256, separated by dots;
// blanks may surround the groups; after the last group only blanks or a
// carriage return may follow.
bool isDottedIpv4(std::string_view text);

// Length of a UTF-8 text once converted to GBK (one byte per ASCII character,
// two for every other character).
size_t gbkLength(std::string_view utf8);
// The longest prefix of `utf8` whose GBK form fits in `maxBytes`, cut at a
// character boundary.
std::string_view truncateGbk(std::string_view utf8, size_t maxBytes);

// Finds both keys anywhere in the text; each value is the text between the
// "[" after the key and the next "]". An over-long address is not accepted;
// an over-long name is cut to the limit.
RemoteSettings parseRemoteSettings(std::string_view iniText);

// The file's bytes with the two settings lines right after the "START" line
// and every other line kept once, byte for byte, in its place (earlier
// settings lines, wherever they stood, are dropped). `gbk` says the file is
// GBK: its lines are decoded to find the keys, the new lines encoded to GBK.
// Null when the file has no "START", a value cannot be stored (over-long,
// holding "]" or a line break, or not representable in GBK), or dropping the
// old settings lines would change the family table.
std::optional<std::string> rewriteRemoteSettings(std::string_view fileBytes, bool gbk,
                                                 std::string_view address,
                                                 std::string_view customerName);

}  // namespace bx::app
