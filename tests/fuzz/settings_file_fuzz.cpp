// bx.ini: the family table and the remote settings. Rewriting the remote
// settings must keep the family table exactly.
#include <string_view>

#include "app/remote_settings.h"
#include "chipdb/family_table.h"
#include "fuzz_target.h"
#include "platform/text.h"

using namespace bx;

namespace {

bool sameTable(const chipdb::FamilyTable& a, const chipdb::FamilyTable& b) {
    if (a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const chipdb::FamilyEntry &x = a.entries[i], &y = b.entries[i];
        if (x.pluginFile != y.pluginFile || x.typeId != y.typeId || x.importKey != y.importKey ||
            x.seriesName != y.seriesName || x.subseriesName != y.subseriesName ||
            x.defaultPortDef != y.defaultPortDef)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = decodeTextFile(bytes);
    chipdb::FamilyTable table;
    const int status = chipdb::parseFamilyTable(text, &table);
    app::parseRemoteSettings(text);

    const bool gbk = !isValidUtf8(bytes);
    const auto rewritten = app::rewriteRemoteSettings(bytes, gbk, "192.168.10.20", "工位 7");
    if (!rewritten) return 0;
    const std::string again = decodeTextFile(*rewritten);
    chipdb::FamilyTable tableAgain;
    FUZZ_REQUIRE(chipdb::parseFamilyTable(again, &tableAgain) == status);
    FUZZ_REQUIRE(sameTable(table, tableAgain));
    app::parseRemoteSettings(again);
    return 0;
}
