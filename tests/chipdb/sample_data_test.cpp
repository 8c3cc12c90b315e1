// The sample bx.ini and bxchip.cps shipped in data/.
#include <gtest/gtest.h>

#include <set>

#include "../platform/temp_dir.h"
#include "chipdb/chip_database.h"
#include "chipdb/family_table.h"
#include "platform/atomic_file.h"
#include "platform/text.h"

namespace bx::chipdb {
namespace {

// Every sample file is read from this directory, joined to the name with a slash.
const std::string kDataDir = BRAXO_DATA_DIR;

// A failed read records a non-fatal failure that names the file, and the test goes on with
// whatever bytes holds, which may be nothing.
std::string fileBytes(const std::string& name) {
    std::string bytes;
    EXPECT_EQ(readFile(kDataDir + "/" + name, bytes), FileOk) << name;
    return bytes;
}

// bx.ini is first decoded from its file encoding to text, then parsed. A parse failure reports the
// line and reason from error, but the table is still returned, so later checks run on whatever was
// parsed.
FamilyTable sampleTable() {
    FamilyTable table;
    FamilyTableError error;
    EXPECT_EQ(parseFamilyTable(decodeTextFile(fileBytes("bx.ini")), &table, &error), FamilyTableOk)
        << "line " << error.line << ": " << error.reason;
    return table;
}

// Gathers every family value and plug-in file name in bx.ini. The families only have to be
// present, but the plug-in names must match the set exactly.
TEST(SampleData, FamilyTableCoversEveryFamily) {
    const FamilyTable table = sampleTable();
    std::set<uint16_t> families;
    std::set<std::string> plugins;
    for (const FamilyEntry& e : table.entries) {
        families.insert(e.family());
        plugins.insert(e.pluginFile);
    }
    for (uint16_t f : {0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0x100, 0x120, 0x140})
        EXPECT_TRUE(families.count(f)) << f;
    // The empty name stands for entries that have no plug-in file. Adding, renaming or dropping a
    // plug-in in bx.ini fails this comparison.
    EXPECT_EQ(plugins, (std::set<std::string>{"", "Dorwin.dll", "Lusker.dll", "Orvik.dll",
                                              "Quenby.dll", "Talmer.dll"}));
}

TEST(SampleData, DatabaseLoadsWhole) {
    ChipList list;
    ChipLoadReport report;
    // Each record the loader dropped becomes its own failure with its line, model and reason, so a
    // whole-file load means an empty dropped list.
    ASSERT_EQ(loadChipDatabase(kDataDir + "/bxchip.cps", true, &list, &report), ChipDbOk);
    for (const DroppedChipRecord& d : report.dropped)
        ADD_FAILURE() << "line " << d.line << " " << d.model << ": " << d.reason;
    EXPECT_GE(list.size(), 40u);

    const FamilyTable table = sampleTable();
    std::set<std::string> models;
    std::set<uint16_t> typeIds;
    // Each record must have a model name no other record has, a typeId found in the family table,
    // at least one region and a note. It must also have a geometry that is non-zero for the kind
    // its seriesId selects.
    for (const ChipRecord* r = list.head(); r; r = r->next) {
        EXPECT_TRUE(models.insert(r->modelName).second) << "duplicate " << r->modelName;
        EXPECT_NE(findFamilyEntry(table, r->typeId), nullptr) << r->modelName;
        EXPECT_GT(chipRegionCount(*r), 0) << r->modelName;
        EXPECT_NE(r->note, nullptr) << r->modelName;
        const ChipGeometry g = chipGeometry(*r);
        switch (geometryKind(r->seriesId)) {
            case GeometryKind::Blocks:
                // For Blocks, region 0 spans start to end inclusive, so its size is end + 1 -
                // start. For example, 0x0000-0x1FFF is 0x2000 bytes, which must equal blockCount
                // times blockSize.
                EXPECT_GT(g.blockCount * g.blockSize, 0u) << r->modelName;
                // The code flash is exactly the blocks.
                EXPECT_EQ(chipRegion(*r, 0).end + 1 - chipRegion(*r, 0).start,
                          uint32_t(g.blockCount) * g.blockSize)
                    << r->modelName;
                break;
            case GeometryKind::FlashBlocks:
                EXPECT_GT(g.flashBlockCount, 0) << r->modelName;
                break;
            case GeometryKind::Sectors:
                EXPECT_GT(g.sectorCount * g.sectorSize, 0u) << r->modelName;
                break;
            case GeometryKind::None:
                break;
        }
        typeIds.insert(r->typeId);
    }
    // 78K0, 78K0S, 78K0R, RL78 G13/G12/G14, R8C 1x/2x, HCS12, RX100 (no plug-in).
    for (uint16_t id : {33, 97, 65, 129, 130, 131, 257, 258, 193, 195, 196, 161})
        EXPECT_TRUE(typeIds.count(id)) << id;
}

// Pointer sequences are compared, so sorting by the family table must leave the very same nodes in
// the very same positions. That is, the file must already be stored in family-table order.
TEST(SampleData, DatabaseIsInFamilyTableOrder) {
    ChipList list;
    ASSERT_EQ(loadChipDatabase(kDataDir + "/bxchip.cps", true, &list), ChipDbOk);
    std::vector<const ChipRecord*> before;
    for (const ChipRecord* r = list.head(); r; r = r->next) before.push_back(r);
    sortChipList(list, sampleTable());
    std::vector<const ChipRecord*> after;
    for (const ChipRecord* r = list.head(); r; r = r->next) after.push_back(r);
    EXPECT_EQ(after, before);
}

// Where two texts first differ, for a readable failure.
std::string firstDifference(const std::string& a, const std::string& b) {
    // i ends at the length of the common prefix.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // Both texts ended together, so they are identical and the empty string signals no difference.
    if (i == a.size() && i == b.size()) return "";
    // Shows up to 40 bytes of each from the first difference; the one that ended early shows as
    // empty.
    return "differ at byte " + std::to_string(i) + ": \"" + a.substr(i, 40) + "\" vs \"" +
           b.substr(i, 40) + "\"";
}

// The file rewritten from memory is the same bytes, in its own encoding and
// in GBK.
TEST(SampleData, DatabaseRoundTripsToIdenticalBytes) {
    const std::string original = fileBytes("bxchip.cps");
    test::TempDir dir;
    // The second pass feeds the same content converted to GBK, and the same path is overwritten
    // each time.
    for (const std::string& bytes : {original, utf8ToGbk(original)}) {
        const std::string path = dir.file("bxchip.cps");
        ASSERT_EQ(writeFileAtomic(path, bytes), FileOk);
        ChipList list;
        ASSERT_EQ(loadChipDatabase(path, true, &list), ChipDbOk);
        // Both passes compare against the original bytes, so the formatted text must not depend on
        // which encoding was read.
        EXPECT_EQ(firstDifference(formatChipDatabase(list), original), "");
        ASSERT_EQ(saveChipDatabase(list, path, true), 1);
        std::string saved;
        ASSERT_EQ(readFile(path, saved), FileOk);
        // The saved file is compared against the bytes of this pass, so a save must reproduce the
        // encoding the file was read in.
        EXPECT_EQ(firstDifference(saved, bytes), "");
    }
}

}  // namespace
}  // namespace bx::chipdb
