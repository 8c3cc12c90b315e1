// bx.ini: the family table and the remote settings. Rewriting the remote
// settings must keep the family table exactly.
#include <string_view>

#include "app/remote_settings.h"
#include "chipdb/family_table.h"
#include "fuzz_target.h"
#include "platform/text.h"

using namespace bx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = decodeTextFile(bytes);
    chipdb::FamilyTable table;
    const int status = chipdb::parseFamilyTable(text, &table);
    app::parseRemoteSettings(text);

    // The rewrite is told the file is GBK exactly when the raw bytes are not valid UTF-8, matching
    // how the text was decoded above.
    const bool gbk = !isValidUtf8(bytes);
    const auto rewritten = app::rewriteRemoteSettings(bytes, gbk, "192.168.10.20", "工位 7");
    // When the rewrite refuses the file there is nothing to compare, so the input passes.
    if (!rewritten) return 0;
    const std::string again = decodeTextFile(*rewritten);
    chipdb::FamilyTable tableAgain;
    // The parse status must match too, so a table that failed before the rewrite must fail the
    // same way after it.
    FUZZ_REQUIRE(chipdb::parseFamilyTable(again, &tableAgain) == status);
    FUZZ_REQUIRE(table == tableAgain);
    app::parseRemoteSettings(again);
    return 0;
}
