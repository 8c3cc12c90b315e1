// bx.dats, which Braxo reads at start-up and braxo-cli download takes with
// --params: the sealed form (sum) and the record inside. A record that
// decodes must encode and decode back to itself.
#include "codedata/dats_record.h"
#include "fuzz_target.h"
#include "seal/sealed_file.h"

using namespace bx;

namespace {

void decodeContent(const uint8_t* data, size_t size) {
    codedata::DatsRecord record;
    if (codedata::decodeDats(data, size, &record) != codedata::DatsOk) return;
    const std::vector<uint8_t> encoded = codedata::encodeDats(record);
    codedata::DatsRecord again;
    FUZZ_REQUIRE(codedata::decodeDats(encoded.data(), encoded.size(), &again) == codedata::DatsOk);
    FUZZ_REQUIRE(again.limitChecked == record.limitChecked && again.limit == record.limit &&
                 again.paramBlock == record.paramBlock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> content;
    if (seal::unsealBytes(data, size, content) == seal::SealedOk)
        decodeContent(content.data(), content.size());
    // The record parser on its own, past the sum it rarely gets through.
    decodeContent(data, size);
    return 0;
}
