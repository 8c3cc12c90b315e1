// Every model of the sample database is answered by exactly the plug-in its
// family-table entry names (none for the family without one).
#include <map>

#include "chipdb/chip_database.h"
#include "chipdb/family_table.h"
#include "platform/atomic_file.h"
#include "platform/text.h"
#include "plugin_host.h"

namespace bx::plugin::test {
namespace {

// Loads the family table from the decoded bx.ini and every record of the sample database. Then,
// for each plug-in library, it shows and builds every model and checks that only its own family's
// models get a visible page and a parameter block.
TEST(SampleDatabase, EachModelHasItsFamilysPlugin) {
    const std::string dataDir = BRAXO_DATA_DIR;
    std::string ini;
    ASSERT_EQ(readFile(dataDir + "/bx.ini", ini), FileOk);
    chipdb::FamilyTable table;
    ASSERT_EQ(chipdb::parseFamilyTable(decodeTextFile(ini), &table), chipdb::FamilyTableOk);
    chipdb::ChipList list;
    ASSERT_EQ(chipdb::loadChipDatabase(dataDir + "/bxchip.cps", true, &list), chipdb::ChipDbOk);

    // Each library is paired with the page template its host waits for. One plug-in builds its
    // page from 1004, the rest from 148.
    const std::map<std::string, int> pages = {{"Quenby.dll", 148},
                                              {"Orvik.dll", 1004},
                                              {"Dorwin.dll", 148},
                                              {"Talmer.dll", 148},
                                              {"Lusker.dll", 148}};
    for (const auto& [file, page] : pages) {
        // Drops the 4-character ".dll" because PluginHost appends it again.
        PluginHost host(file.substr(0, file.size() - 4), page);
        for (const chipdb::ChipRecord* r = list.head(); r; r = r->next) {
            const chipdb::FamilyEntry* entry = chipdb::findFamilyEntry(table, r->typeId);
            // Every record's typeId must have a family entry; a missing one stops the test.
            ASSERT_NE(entry, nullptr) << r->modelName;
            // A model belongs to this library only when the entry names exactly this file. A
            // family whose entry names no file matches none of them.
            const bool ours = entry->pluginFile == file;
            host.show(r);
            EXPECT_EQ(host.page().isVisible(), ours) << file << " " << r->modelName;
            const std::vector<uint8_t> block = host.build(*r);
            EXPECT_EQ(!block.empty(), ours) << file << " " << r->modelName;
            if (!ours) continue;
            // rfind with position 0 is a prefix test: the summary must start with "SERIES:" and
            // the series name.
            EXPECT_EQ(host.summary(*r).rfind("SERIES:" + std::string(r->seriesName), 0), 0u);
            // Inside the block, the chip section at kChipAt holds the type id at ChipTypeId and a
            // NUL-terminated model name from byte 4.
            EXPECT_EQ(param::getLe16(&block[param::kChipAt + param::ChipTypeId]), r->typeId);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[param::kChipAt + 4])),
                      r->modelName);
        }
    }
}

}  // namespace
}  // namespace bx::plugin::test
