/*
 * Plans per-programmer custom ID ranges with big-endian byte arithmetic. addTo adds a 64-bit
 * number to a byte string of any length, with carry. planSerialRanges uses it for each start
 * (value + k × stride) and each last serial, and serialText prints the bytes as hex for messages.
 */
#include "cli/serial_ranges.h"

#include <cstring>

#include "codedata/download_project.h"

namespace bx::cli {

namespace {

// bytes (length, first byte most significant) += add; false on a carry out
// of the first byte (bytes are then unusable).
bool addTo(uint8_t* bytes, uint32_t length, uint64_t add) {
    unsigned carry = 0;
    // Walks from the last, least significant byte. For example, 00 FF plus 1: FF + 1 = 0x100 gives
    // byte 00 with carry 1, then 00 + 1 = 01, so the result is 01 00.
    for (uint32_t i = length; i-- > 0;) {
        const unsigned sum = bytes[i] + unsigned(add & 0xFF) + carry;
        bytes[i] = uint8_t(sum);
        carry = sum >> 8;
        add >>= 8;
    }
    // Any bits of add left over after the first byte also count as overflow.
    return add == 0 && carry == 0;
}

}  // namespace

std::string serialText(const uint8_t* bytes, uint32_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint32_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

bool planSerialRanges(const uint8_t* value, uint32_t length, int count, uint64_t stride,
                      uint32_t limit, std::vector<SerialRange>* out, std::string* problem) {
    out->clear();
    if (length < 1 || length > codedata::kCustomIdMaxLength || count < 1) {
        *problem = "no custom ID to count";
        return false;
    }
    const bool limited = limit != codedata::kNoLimit;
    // Example: --limit 50 without --id-stride makes the stride 50, so each programmer gets exactly
    // its 50 serials.
    if (stride == 0 && limited) stride = limit;
    if (count > 1 && stride == 0) {
        *problem =
            "several programmers with --id need --id-stride N or --limit N, else their serial "
            "numbers collide";
        return false;
    }
    if (count > 1 && limited && limit > stride) {
        *problem = "--id-stride " + std::to_string(stride) + " is below --limit " +
                   std::to_string(limit) + ": the serial number ranges would overlap";
        return false;
    }
    std::vector<SerialRange> ranges(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        SerialRange& r = ranges[size_t(k)];
        std::memcpy(r.first, value, length);
        // k < 2^31 and stride < 2^33 in practice; the product must not wrap.
        if (stride && uint64_t(k) > UINT64_MAX / stride) {
            *problem = "--id-stride " + std::to_string(stride) + " is too large";
            return false;
        }
        if (!addTo(r.first, length, uint64_t(k) * stride)) {
            *problem = "programmer " + std::to_string(k + 1) + "'s custom ID start value " +
                       serialText(value, length) + " + " + std::to_string(k) + " x " +
                       std::to_string(stride) + " does not fit in " + std::to_string(length) +
                       " bytes";
            return false;
        }
        std::memcpy(r.last, r.first, length);
        // A limit of 0 counts as a span of 1. A span of 0 remains only for one programmer with
        // neither stride nor limit.
        const uint64_t span = limited ? (limit ? limit : 1) : stride;
        if (span == 0) {
            std::memset(r.last, 0xFF, length);  // one programmer without a limit
        } else if (!addTo(r.last, length, span - 1)) {
            if (limited) {
                *problem = "programmer " + std::to_string(k + 1) + " starting at " +
                           serialText(r.first, length) + " would count past the largest " +
                           std::to_string(length) + "-byte custom ID within --limit " +
                           std::to_string(limit);
                return false;
            }
            std::memset(r.last, 0xFF, length);  // its range ends at the largest value
        }
    }
    *out = std::move(ranges);
    return true;
}

}  // namespace bx::cli
