// Device parameter files (.prm and .pr5) as the add-model dialog imports
// them: the first byte picks the form, the rest is the file's text. A record
// that comes out must format and parse back as a chip record.
#include <string>
#include <string_view>

#include "chipdb/chip_database.h"
#include "chipdb/family_table.h"
#include "chipdb/model_import.h"
#include "fuzz_target.h"
#include "platform/text.h"

using namespace bx::chipdb;

namespace {

const FamilyTable& families() {
    static const FamilyTable table = [] {
        FamilyTable t;
        parseFamilyTable(
            "START\r\n"
            "SERIES_NAME(\"Dorwin.dll\", 33, \"78F05\", \"78K0\", \"Kx2\", 0)\r\n"
            "SERIES_NAME(\"Quenby.dll\", 129, \"R5F100\", \"RL78\", \"G13\", 2)\r\n"
            "SERIES_NAME(\"Talmer.dll\", 258, \"R5F212\", \"R8C\", \"2x\", 3)\r\n"
            "SERIES_NAME(\"Lusker.dll\", 193, \"MC9S12C\", \"HCS12\", \"C\", 4)\r\n"
            "SERIES_NAME(\"\", 161, \"R5F5111\", \"RX100\", \"RX111\", 5)\r\n",
            &t);
        if (t.entries.empty()) std::abort();
        return t;
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Decoded as the import decodes a file (UTF-8 when valid, else GBK).
    const std::string text =
        bx::decodeTextFile(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    std::string reason;
    std::unique_ptr<ChipRecord> record = (data[0] & 1) ? parsePr5Text(text, families(), &reason)
                                                       : parsePrmText(text, families(), &reason);
    if (!record) return 0;
    // The imported model goes into bxchip.cps: it must read back as it is.
    ChipList list;
    list.append(std::move(record));
    const std::string formatted = formatChipDatabase(list);
    ChipList again;
    ChipLoadReport report;
    readChipDatabase(formatted, &again, &report);
    FUZZ_REQUIRE(report.dropped.empty() && again.size() == 1);
    FUZZ_REQUIRE(formatChipDatabase(again) == formatted);
    return 0;
}
