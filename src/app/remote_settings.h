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
    std::string address;       // the dotted IPv4 address read ("1.2.3.4"), else empty
    std::string customerName;  // empty when not set
    bool addressConfigured = false;
};

// Four groups of 1 to 3 decimal digits, each below 256, separated by dots;
// blanks may surround the groups; the last group ends the text or is
// followed by a carriage return or a blank (then anything may follow, as in
// "1.2.3.4 office"). *address (when given) receives the four groups and
// their dots without blanks or what follows, e.g. "1.2.3.4".
bool isDottedIpv4(std::string_view text, std::string* address = nullptr);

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

// The file's bytes with only the two settings changed: each value is
// replaced between the brackets of the line the reader takes it from (the
// key's first occurrence, with "[...]" on its line), everything else on that
// line and every other line kept byte for byte. A setting the file lacks
// gets its own line right after the "START" line (before the line of an
// earlier mention of its key, so that the reader finds it first). `gbk` says
// the file is GBK: keys and brackets are found only at character boundaries
// and the name is written in GBK. Null when the file has no "START", a value
// cannot be stored (over-long, holding "]" or a line break, or not
// representable in GBK), or the result would not read back the values or
// the same family table.
std::optional<std::string> rewriteRemoteSettings(std::string_view fileBytes, bool gbk,
                                                 std::string_view address,
                                                 std::string_view customerName);

}  // namespace bx::app
