/*
 * Turns the chip's region list into address ranges and rebuilds a code image as one fill-padded
 * block per range. makeRangeList copies each region's inclusive bounds in order. clipToRegions
 * first checks every range, then builds all new blocks with cutRange in a separate vector and only
 * then moves it into the image, so a refused range or an allocation failure leaves the image as it
 * was.
 */
#include "codedata/range_list.h"

#include <algorithm>
#include <new>

namespace bx::codedata {

bool makeRangeList(const std::vector<ChipRegion>& regions, RangeList* out) {
    out->ranges.clear();
    // Checked before anything is copied, so on refusal out is left empty rather than partly
    // filled.
    if (regions.size() > kMaxRanges) return false;
    for (const ChipRegion& region : regions) out->ranges.push_back({region.start, region.end});
    return true;
}

namespace {

DataBlock cutRange(const std::vector<DataBlock>& blocks, AddressRange range, uint8_t fill) {
    DataBlock out;
    out.start = range.start;
    // The end is inclusive: start 0x1000 and end 0x10FF give 0x100 bytes, all set to fill until a
    // block covers them.
    out.bytes.assign(size_t(range.end - range.start) + 1, fill);
    // Widened to 64 bits so that an end of 0xFFFFFFFF becomes 0x100000000 when made exclusive,
    // instead of wrapping to 0.
    const uint64_t rangeEnd = uint64_t(range.end) + 1;
    // Later blocks first, so the earliest block covering a byte writes it last.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        const uint64_t from = std::max<uint64_t>(it->start, range.start);
        const uint64_t to = std::min<uint64_t>(it->end(), rangeEnd);
        // A block wholly outside the range gives from >= to and is skipped, e.g. a block ending
        // exactly at range.start.
        if (from >= to) continue;
        std::copy_n(it->bytes.begin() + (from - it->start), to - from,
                    out.bytes.begin() + (from - range.start));
    }
    return out;
}

}  // namespace

bool clipToRegions(CodeImage& image, const RangeList& ranges, uint8_t fill) {
    if (image.blocks.empty()) return false;
    for (const AddressRange& range : ranges.ranges)
        if (range.end < range.start || range.end - range.start > kMaxRangeSpan) return false;
    try {
        std::vector<DataBlock> clipped;
        clipped.reserve(ranges.ranges.size());
        for (const AddressRange& range : ranges.ranges)
            clipped.push_back(cutRange(image.blocks, range, fill));
        image.blocks = std::move(clipped);
    } catch (const std::bad_alloc&) {
        return false;
    }
    updateTotal(image);
    return true;
}

}  // namespace bx::codedata
