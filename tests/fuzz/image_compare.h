// Code images compared by content: the same bytes at the same addresses,
// however the readers cut them into blocks.
#pragma once

#include <map>

#include "codedata/code_image.h"

namespace bx::fuzz {

inline std::map<uint32_t, std::vector<uint8_t>> runs(const codedata::CodeImage& image) {
    std::map<uint32_t, std::vector<uint8_t>> out;
    uint64_t lastEnd = ~0ull;
    for (const codedata::DataBlock& b : image.blocks) {
        if (b.bytes.empty()) continue;
        if (!out.empty() && b.start == lastEnd) {
            auto& run = std::prev(out.end())->second;
            run.insert(run.end(), b.bytes.begin(), b.bytes.end());
        } else {
            out[b.start] = b.bytes;
        }
        lastEnd = b.end();
    }
    return out;
}

inline bool sameContent(const codedata::CodeImage& a, const codedata::CodeImage& b) {
    return runs(a) == runs(b);
}

}  // namespace bx::fuzz
