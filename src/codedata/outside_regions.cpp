/*
 * Finds the parts of an image's data that lie outside a chip's memory regions and words them as a
 * log warning. rangesOutsideRegions merges the regions into sorted disjoint spans, then walks each
 * data block against them and collects the uncovered stretches as inclusive ranges.
 * outsideRegionsText lists some of those ranges and regions in one line.
 */
#include "codedata/outside_regions.h"

#include <algorithm>
#include <cstdio>

namespace bx::codedata {

namespace {

// Ranges named in the warning before it only counts the rest.
constexpr size_t kRangesNamed = 3;
// Regions listed in the warning before it ends with "...".
constexpr size_t kRegionsNamed = 8;

struct Span {
    uint64_t start;
    uint64_t end;  // one past
};

std::string rangeText(uint64_t start, uint64_t last) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%llX-0x%llX", static_cast<unsigned long long>(start),
                  static_cast<unsigned long long>(last));
    return text;
}

}  // namespace

std::vector<AddressRange> rangesOutsideRegions(const CodeImage& image,
                                               const std::vector<ChipRegion>& regions) {
    std::vector<AddressRange> outside;
    if (regions.empty()) return outside;

    std::vector<Span> covered;
    for (const ChipRegion& r : regions)
        if (r.end >= r.start) covered.push_back({r.start, uint64_t(r.end) + 1});
    std::sort(covered.begin(), covered.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> merged;
    for (const Span& s : covered) {
        // Touching spans merge too: [0, 0x100) and [0x100, 0x200) become [0, 0x200).
        if (!merged.empty() && s.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, s.end);
        else
            merged.push_back(s);
    }

    std::vector<Span> data;
    for (const DataBlock& block : image.blocks)
        if (!block.bytes.empty()) data.push_back({block.start, block.end()});
    std::sort(data.begin(), data.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });

    auto add = [&](uint64_t start, uint64_t end) {
        // Data spans come sorted, so a piece touching or overlapping the last range extends it:
        // 0x10-0x1F then 0x20-0x2F give 0x10-0x2F.
        if (!outside.empty() && start <= uint64_t(outside.back().end) + 1)
            outside.back().end = std::max(outside.back().end, uint32_t(end - 1));
        else
            outside.push_back({uint32_t(start), uint32_t(end - 1)});
    };
    for (const Span& d : data) {
        uint64_t at = d.start;
        // The first covered span that ends after `at`.
        auto it = std::upper_bound(merged.begin(), merged.end(), at,
                                   [](uint64_t value, const Span& s) { return value < s.end; });
        // Each step adds the stretch before the next covered span and jumps past it: data [0,
        // 0x300) against [0x100, 0x200) gives 0x0-0xFF and 0x200-0x2FF.
        while (at < d.end) {
            if (it == merged.end() || it->start >= d.end) {
                add(at, d.end);
                break;
            }
            if (it->start > at) add(at, it->start);
            at = std::max(at, it->end);
            ++it;
        }
    }
    return outside;
}

std::string outsideRegionsText(const std::vector<AddressRange>& outside,
                               const std::vector<ChipRegion>& regions) {
    std::string text = "警告: 有数据不在芯片存储区内: ";
    uint64_t bytes = 0;
    for (size_t i = 0; i < outside.size(); ++i) {
        // Ranges are inclusive, so 0x10-0x1F counts 16 bytes; ranges not named still count toward
        // the total.
        const uint64_t n = uint64_t(outside[i].end) - outside[i].start + 1;
        bytes += n;
        if (i >= kRangesNamed) continue;
        if (i) text += ", ";
        text += rangeText(outside[i].start, outside[i].end);
        text += " (" + std::to_string(n) + "字节)";
    }
    if (outside.size() > kRangesNamed)
        text += " 等" + std::to_string(outside.size()) + "段, 共" + std::to_string(bytes) + "字节";
    text += "; 芯片存储区: ";
    for (size_t i = 0; i < regions.size() && i < kRegionsNamed; ++i) {
        if (i) text += ", ";
        text += rangeText(regions[i].start, regions[i].end);
    }
    if (regions.size() > kRegionsNamed) text += " ...";
    return text;
}

}  // namespace bx::codedata
