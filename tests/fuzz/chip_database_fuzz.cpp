// bxchip.cps: whatever loads must be written and read back to the same
// records (the database is rewritten whenever a model is added).
#include <string_view>

#include "chipdb/chip_database.h"
#include "fuzz_target.h"

using namespace bx::chipdb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ChipList list;
    ChipLoadReport report;
    readChipDatabase(std::string_view(reinterpret_cast<const char*>(data), size), &list, &report);
    const std::string written = formatChipDatabase(list);
    ChipList again;
    ChipLoadReport againReport;
    readChipDatabase(written, &again, &againReport);
    FUZZ_REQUIRE(againReport.dropped.empty());
    FUZZ_REQUIRE(again.size() == list.size());
    FUZZ_REQUIRE(formatChipDatabase(again) == written);
    return 0;
}
