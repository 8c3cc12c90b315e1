/*
 * Basic operations on a CodeImage: emptying it, recomputing its byte total, and replacing its
 * blocks with a copy checked against the block limit.
 */
#include "codedata/code_image.h"

#include <new>

namespace bx::codedata {

void clearImage(CodeImage& image) {
    // Swapping with a fresh vector also releases the capacity, which clear() would keep.
    std::vector<DataBlock>().swap(image.blocks);
    image.sourceName.clear();
    image.total = 0;
}

uint32_t updateTotal(CodeImage& image) {
    uint64_t sum = 0;
    for (const DataBlock& block : image.blocks) sum += block.bytes.size();
    image.total = static_cast<uint32_t>(sum);
    return image.total;
}

bool adoptBlocks(CodeImage& image, const std::vector<DataBlock>& source) {
    for (const DataBlock& block : source) {
        if (block.bytes.size() > kMaxBlockBytes) {
            clearImage(image);
            return false;
        }
    }
    try {
        // The copy is made before clearing so that `source` may be image.blocks itself.
        std::vector<DataBlock> copy = source;
        clearImage(image);
        image.blocks = std::move(copy);
    } catch (const std::bad_alloc&) {
        clearImage(image);
        return false;
    }
    updateTotal(image);
    return true;
}

}  // namespace bx::codedata
