// Laying one image over another, and flattening an image into disjoint blocks.
#pragma once

#include <vector>

#include "codedata/code_image.h"

namespace bx::codedata {

// The union of several block lists as disjoint blocks in ascending address
// order: blocks that overlap or touch become one block, gaps stay gaps. A
// later list wins over an earlier one where both hold a byte; within one
// list the block earlier in the list wins. Throws std::bad_alloc.
std::vector<DataBlock> mergeBlockLists(const std::vector<const std::vector<DataBlock>*>& lists);

// Merges `other` into `image`, `other` winning where both hold data (see
// mergeBlockLists). An empty `other` leaves the image as it is; an empty
// image takes `other`'s data. Recomputes total. False (image unchanged) when
// `other` is empty or memory runs out.
bool overlayImage(CodeImage& image, const CodeImage& other);

}  // namespace bx::codedata
