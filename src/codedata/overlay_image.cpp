/*
 * Flattens block lists into disjoint ascending blocks and lays one image over another.
 * mergeBlockLists works out the merged spans from block bounds alone and allocates each merged
 * block. It then copies the data in an order that lets the wanted source win. overlayImage merges
 * two images that way and swaps the result in.
 */
#include "codedata/overlay_image.h"

#include <algorithm>
#include <new>

namespace bx::codedata {

namespace {

struct Span {
    uint64_t start;
    uint64_t end;
};

}  // namespace

std::vector<DataBlock> mergeBlockLists(const std::vector<const std::vector<DataBlock>*>& lists) {
    std::vector<Span> spans;
    for (const std::vector<DataBlock>* list : lists)
        for (const DataBlock& block : *list)
            if (!block.bytes.empty()) spans.push_back({block.start, block.end()});
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });

    std::vector<Span> merged;
    for (const Span& span : spans) {
        // Touching spans join: a block ending at 0x100 and one starting at 0x100 become one block.
        if (!merged.empty() && span.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, span.end);
        else
            merged.push_back(span);
    }

    std::vector<DataBlock> out(merged.size());
    for (size_t i = 0; i < merged.size(); ++i) {
        out[i].start = static_cast<uint32_t>(merged[i].start);
        out[i].bytes.resize(static_cast<size_t>(merged[i].end - merged[i].start));
    }
    // Earlier lists first, and within a list later blocks first, so that the
    // byte written last is the one that wins.
    for (const std::vector<DataBlock>* list : lists) {
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (it->bytes.empty()) continue;
            // upper_bound finds the first merged block starting after this block's start; the one
            // before it starts at or below it.
            auto target = std::upper_bound(
                out.begin(), out.end(), it->start,
                [](uint32_t address, const DataBlock& block) { return address < block.start; });
            --target;  // the merged block holding this block's first byte holds all of it
            std::copy(it->bytes.begin(), it->bytes.end(),
                      target->bytes.begin() + (it->start - target->start));
        }
    }
    return out;
}

bool overlayImage(CodeImage& image, const CodeImage& other) {
    if (other.blocks.empty()) return false;
    try {
        std::vector<DataBlock> merged = mergeBlockLists({&image.blocks, &other.blocks});
        // The image is replaced only after the merge succeeded, so bad_alloc leaves it unchanged.
        image.blocks = std::move(merged);
    } catch (const std::bad_alloc&) {
        return false;
    }
    updateTotal(image);
    return true;
}

}  // namespace bx::codedata
