// Intel HEX text as a code file: whatever reads must write back and read
// again to the same content.
#include <string_view>

#include "codedata/image_writers.h"
#include "codedata/intel_hex_reader.h"
#include "fuzz_target.h"
#include "image_compare.h"

using namespace bx::codedata;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CodeImage image;
    ReadError error;
    if (parseIntelHex(image, text, &error) != 0) return 0;
    for (const DataBlock& b : image.blocks) FUZZ_REQUIRE(b.end() <= 0x100000000ull);
    CodeImage again;
    FUZZ_REQUIRE(parseIntelHex(again, formatIntelHex(image)) == 0);
    FUZZ_REQUIRE(bx::fuzz::sameContent(image, again));
    return 0;
}
