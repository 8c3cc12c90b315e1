/*
 * Parses, prints and tests IPv4 address ranges, each held as a host-order network address and a
 * prefix length. Parsing clears the host bits, so rangeHolds can compare a masked address directly
 * with the stored one.
 */
#include "cli/address_filter.h"

#include <arpa/inet.h>

#include <string>

namespace bx::cli {

namespace {

uint32_t maskOf(int bits) {
    // Zero is handled apart because shifting a 32-bit value by 32 is undefined. For example, 24
    // gives 0xFFFFFF00.
    return bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
}

}  // namespace

bool parseAddressRange(std::string_view text, AddressRange* out) {
    const size_t slash = text.find('/');
    const std::string address(text.substr(0, slash));
    in_addr parsed{};
    // inet_pton takes exactly four decimal groups without leading zeros.
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
    int bits = 32;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        // One or two digits only, so "/032" and "/" are refused.
        if (digits.empty() || digits.size() > 2) return false;
        bits = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            bits = bits * 10 + (c - '0');
        }
        if (bits > 32) return false;
    }
    out->bits = bits;
    out->ip = ntohl(parsed.s_addr) & maskOf(bits);
    return true;
}

std::string formatAddressRange(const AddressRange& range) {
    std::string text = std::to_string(range.ip >> 24) + "." + std::to_string(range.ip >> 16 & 255) +
                       "." + std::to_string(range.ip >> 8 & 255) + "." +
                       std::to_string(range.ip & 255);
    return range.bits == 32 ? text : text + "/" + std::to_string(range.bits);
}

bool rangeHolds(const AddressRange& range, uint32_t ip) {
    // A /0 range has mask 0 and stored address 0, so it holds every address.
    return (ip & maskOf(range.bits)) == range.ip;
}

bool anyRangeHolds(const std::vector<AddressRange>& ranges, uint32_t ip) {
    for (const AddressRange& r : ranges)
        if (rangeHolds(r, ip)) return true;
    return false;
}

}  // namespace bx::cli
