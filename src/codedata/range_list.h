// Address ranges of the chip's memory regions, and cutting an image to them.
#pragma once

#include <cstdint>
#include <vector>

#include "codedata/code_image.h"

namespace bx::codedata {

// One memory region of the chip as the chip section lists it.
struct ChipRegion {
    uint32_t type = 0;  // 0 code flash, 1 data flash, 3 EEPROM (HCS12); not looked at here
    uint32_t start = 0;
    uint32_t end = 0;  // inclusive
};

struct AddressRange {
    uint32_t start = 0;
    uint32_t end = 0;  // inclusive
};

struct RangeList {
    std::vector<AddressRange> ranges;  // at most kMaxRanges
};

// One range per region, in region order. More than kMaxRanges regions → false.
bool makeRangeList(const std::vector<ChipRegion>& regions, RangeList* out);

// Rebuilds the image as one block per range, in range order: every byte of
// a range is the image's byte at that address, or `fill` where the image has
// none. Where blocks of the image overlap, the block earlier in the list
// wins. Ranges are taken each on its own, so ranges out of address order or
// overlapping each other lose no data. Data outside every range is dropped;
// an empty range list leaves the image empty. Recomputes total.
// Returns false with the image unchanged when the image has no block, when a
// range ends before it starts or spans more than kMaxRangeSpan, or when
// memory runs out.
bool clipToRegions(CodeImage& image, const RangeList& ranges, uint8_t fill);

}  // namespace bx::codedata
