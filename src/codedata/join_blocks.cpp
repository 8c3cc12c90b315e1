/*
 * Closes small gaps between neighbouring blocks. joinRuns walks the list once, moving lone blocks
 * through and replacing each run of close blocks with one block filled with the fill byte.
 * joinNearBlocks swaps the new list in and recomputes the total, or clears the image when
 * allocation fails.
 */
#include "codedata/join_blocks.h"

#include <algorithm>
#include <new>

namespace bx::codedata {

namespace {

bool joins(uint64_t runEnd, const DataBlock& next, uint32_t maxGap) {
    // Start must be at or after runEnd: with runEnd 0x100 and maxGap 4, a next block at 0x104
    // joins, but one at 0xFF never does.
    return next.start >= runEnd && next.start - runEnd <= maxGap;
}

// Single blocks are moved out of `blocks`; joined ones are copied and their
// sources released as soon as they are copied.
std::vector<DataBlock> joinRuns(std::vector<DataBlock>& blocks, uint32_t maxGap, uint8_t fill) {
    std::vector<DataBlock> joined;
    size_t i = 0;
    while (i < blocks.size()) {
        size_t j = i + 1;
        uint64_t runEnd = blocks[i].end();
        while (j < blocks.size() && joins(runEnd, blocks[j], maxGap)) runEnd = blocks[j++].end();
        if (j == i + 1) {
            joined.push_back(std::move(blocks[i]));
        } else {
            DataBlock run;
            run.start = blocks[i].start;
            run.bytes.assign(static_cast<size_t>(runEnd - run.start), fill);
            for (size_t k = i; k < j; ++k) {
                std::copy(blocks[k].bytes.begin(), blocks[k].bytes.end(),
                          run.bytes.begin() + (blocks[k].start - run.start));
                std::vector<uint8_t>().swap(blocks[k].bytes);
            }
            joined.push_back(std::move(run));
        }
        i = j;
    }
    return joined;
}

}  // namespace

int joinNearBlocks(CodeImage& image, uint32_t maxGap, uint8_t fill) {
    // Fewer than two blocks cannot join, so total is left as it is.
    if (image.blocks.size() < 2) return 0;
    try {
        std::vector<DataBlock> joined = joinRuns(image.blocks, maxGap, fill);
        image.blocks = std::move(joined);
    } catch (const std::bad_alloc&) {
        clearImage(image);
        return -1;
    }
    updateTotal(image);
    return 0;
}

}  // namespace bx::codedata
