// The station's list of PCs that may connect: IPv4 addresses and networks
// written ADDR or ADDR/BITS (10.0.0.5, 192.168.1.0/24).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bx::cli {

struct AddressRange {
    uint32_t ip = 0;  // host byte order, the bits beyond the prefix cleared
    int bits = 32;    // prefix length, 0-32
};

// Strict dotted decimal (four groups 0-255, no leading zeros, no blanks) and
// an optional "/BITS" with BITS 0-32. False for anything else.
bool parseAddressRange(std::string_view text, AddressRange* out);
// "192.168.1.0/24"; a single address without "/32".
std::string formatAddressRange(const AddressRange& range);

bool rangeHolds(const AddressRange& range, uint32_t ip);
bool anyRangeHolds(const std::vector<AddressRange>& ranges, uint32_t ip);

}  // namespace bx::cli
