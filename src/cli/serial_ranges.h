// The custom ID start values of several programmers loaded with one
// project: the k-th programmer of the list starts at ID + k × stride, the ID
// read as one number, first byte most significant (the way the programmer
// counts it up), so that the ranges do not overlap as long as each
// programmer programs fewer than `stride` chips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codedata/custom_id.h"

namespace bx::cli {

struct SerialRange {
    uint8_t first[codedata::kCustomIdMaxLength] = {};  // the start value
    uint8_t last[codedata::kCustomIdMaxLength] = {};   // the last serial it may write
};

// The ranges of `count` programmers for an ID of `length` bytes starting at
// `value`. stride 0 takes the limit as stride. With a limit (not kNoLimit) a
// programmer's last serial is its start + limit - 1; without one, the end of
// its range (start + stride - 1, at most the ID's largest value). False with
// *problem, nothing planned, when two ranges would overlap (no stride and no
// limit with several programmers, or a stride below the limit) or when a
// start value or a last serial under a limit does not fit in `length` bytes.
bool planSerialRanges(const uint8_t* value, uint32_t length, int count, uint64_t stride,
                      uint32_t limit, std::vector<SerialRange>* out, std::string* problem);

// The first `length` bytes as upper-case hexadecimal pairs.
std::string serialText(const uint8_t* bytes, uint32_t length);

}  // namespace bx::cli
