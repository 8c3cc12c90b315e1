// A raw code file with its load address: the first four bytes (little-endian)
// are the address, the rest is the file. It loads as one block at that
// address, or is refused when it would run past the address space.
#include <cstring>

#include "codedata/code_file.h"
#include "fuzz_target.h"
#include "memory_file.h"

using namespace bx::codedata;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bx::fuzz::MemoryFile file;
    if (size < 4) return 0;
    const uint32_t start = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                           uint32_t(data[3]) << 24;
    const uint8_t* content = data + 4;
    const size_t length = size - 4;
    CodeImage image;
    ReadError error;
    const bool loaded = loadRawBinary(image, file.hold(content, length), start, &error);
    const bool fits = uint64_t(start) + length <= 0x100000000ull;
    FUZZ_REQUIRE(loaded == fits);
    if (!loaded) {
        FUZZ_REQUIRE(error.status == ReadPastAddressSpace && image.blocks.empty());
        return 0;
    }
    FUZZ_REQUIRE(image.total == length);
    if (length == 0) return 0;
    FUZZ_REQUIRE(image.blocks.size() == 1 && image.blocks[0].start == start);
    FUZZ_REQUIRE(std::memcmp(image.blocks[0].bytes.data(), content, length) == 0);
    return 0;
}
