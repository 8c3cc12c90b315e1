// Closing small gaps between neighbouring blocks.
#pragma once

#include <cstdint>

#include "codedata/code_image.h"

namespace bx::codedata {

// Walks the blocks in list order and joins each block to the run before it
// when it starts at most maxGap bytes after the run's end (overlapping or
// earlier blocks never join); gaps are filled with `fill`. Recomputes total.
// Returns 0, or -1 with the image cleared when memory runs out.
int joinNearBlocks(CodeImage& image, uint32_t maxGap, uint8_t fill);

}  // namespace bx::codedata
