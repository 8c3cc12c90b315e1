// A fuzz input cut into messages: each is a length byte and that many bytes
// (fewer at the end of the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bx::fuzz {

inline std::vector<std::vector<uint8_t>> splitMessages(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    while (at < size) {
        const size_t length = data[at++];
        const size_t take = length < size - at ? length : size - at;
        out.emplace_back(data + at, data + at + take);
        at += take;
    }
    return out;
}

}  // namespace bx::fuzz
