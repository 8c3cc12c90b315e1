// The plug-in pages and the call contract: summaries, showing and hiding by
// family, placing, and what calls do before a page exists or after it is gone.
#include "plugin_host.h"

namespace bx::plugin::test {
namespace {

using chipdb::ChipRecord;
using Record = std::unique_ptr<ChipRecord>;

// One summary scenario: record builds a fresh chip record, and expected is the exact text the
// named plug-in must produce for it, with lines ending in CRLF.
struct SummaryCase {
    const char* name;
    const char* plugin;
    int page;
    Record (*record)();
    const char* expected;
};
void PrintTo(const SummaryCase& c, std::ostream* os) {
    *os << c.name;
}

class Summary : public testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, ComposesTheText) {
    const SummaryCase& c = GetParam();
    PluginHost host(c.plugin, c.page);
    Record rec = c.record();
    EXPECT_EQ(host.summary(*rec), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Summary,
    testing::Values(
        SummaryCase{"quenby_with_subseries_unknown_region_and_note", "Quenby", 148,
                    [] {
                        // Sizes are (end - start + 1) / 1024: 0 - FFFF gives 64kb and F1000 -
                        // F1FFF 4kb, while FE900 - FFEFF is 5632 bytes, 5.5 KB, printed as 6kb.
                        // Region type 0 prints ROOM, 1 DATAFLASH and 2 UNKNOW, and the note comes
                        // last with no line ending.
                        return chip(64, 67, "R5F100LE",
                                    {{0, 0, 0xFFFF}, {1, 0xF1000, 0xF1FFF}, {2, 0xFE900, 0xFFEFF}},
                                    blocks(64, 1024), "64KB 闪存");
                    },
                    "SERIES:S\r\nSUBSERIES:T\r\nMODULE:R5F100LE\r\nROOM:0 - FFFF(64kb)\r\n"
                    "DATAFLASH:F1000 - F1FFF(4kb)\r\nUNKNOW:FE900 - FFEFF(6kb)\r\n"
                    "BLOCKCOUNT:64\r\nBLOCKSIZE:1024\r\n64KB 闪存"},
        SummaryCase{"dorwin_without_subseries_or_note", "Dorwin", 148,
                    [] {
                        // In these cases the SUBSERIES line appears only where chip()'s first two
                        // arguments differ; without a note the text ends with the BLOCKSIZE line's
                        // CRLF.
                        return chip(32, 32, "UPD78F0500", {{0, 0, 0x7FFF}}, blocks(32, 1024));
                    },
                    "SERIES:S\r\nMODULE:UPD78F0500\r\nROOM:0 - 7FFF(32kb)\r\n"
                    "BLOCKCOUNT:32\r\nBLOCKSIZE:1024\r\n"},
        SummaryCase{
            "orvik_rounds_the_size", "Orvik", 1004,
            [] {
                // 0 - 5FF is 1536 bytes, 1.5 KB, which prints as 2kb.
                return chip(96, 96, "K", {{0, 0, 0x5FF}}, blocks(2, 1024));
            },
            "SERIES:S\r\nMODULE:K\r\nROOM:0 - 5FF(2kb)\r\nBLOCKCOUNT:2\r\nBLOCKSIZE:1024\r\n"},
        SummaryCase{"talmer_ends_after_the_regions", "Talmer", 148,
                    [] {
                        // With no blocks the count lines are left out, so the note follows the
                        // regions directly.
                        return chip(256, 257, "R5F21134",
                                    {{0, 0xC000, 0xFFFF}, {1, 0x2400, 0x2BFF}}, {}, "note");
                    },
                    "SERIES:S\r\nSUBSERIES:T\r\nMODULE:R5F21134\r\nROOM:C000 - FFFF(16kb)\r\n"
                    "DATAFLASH:2400 - 2BFF(2kb)\r\nnote"},
        SummaryCase{"lusker_eeprom_and_sector_lines", "Lusker", 148,
                    [] {
                        // Regions print in the record's order, with type 3 as EEPROM; the 1-byte
                        // region 0 - 0 shows 0kb, and sector geometry gives four sector lines in
                        // place of the block lines.
                        return chip(192, 196, "MC9S12XS128",
                                    {{3, 0x800, 0xFFF}, {0, 0x4000, 0xFFFF}, {2, 0, 0}},
                                    sectors(48, 1024, 8, 256));
                    },
                    "SERIES:S\r\nSUBSERIES:T\r\nMODULE:MC9S12XS128\r\nEEPROM:800 - FFF(2kb)\r\n"
                    "ROOM:4000 - FFFF(48kb)\r\nUNKNOW:0 - 0(0kb)\r\nSECTOR COUNT:48\r\n"
                    "SECTOR SIZE:1024\r\nEEP SECTOR COUNT:8\r\nEEP SECTOR SIZE:256\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Which records each plug-in answers for: record series ids in and out.
struct FamilyCase {
    const char* plugin;
    int page;
    // ours holds series ids the plug-in must answer for, and others ids it must refuse; ours[0]
    // also serves as the record shown before each refused one.
    std::vector<uint16_t> ours, others;
};
void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << c.plugin;
}

class FamilyTest : public testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyTest, AnswersOnlyForItsFamily) {
    const FamilyCase& c = GetParam();
    PluginHost host(c.plugin, c.page);
    EXPECT_FALSE(host.page().isVisible());  // created hidden
    for (uint16_t id : c.ours) {
        Record rec = chip(id, id, "M", {{0, 0, 0xFFF}},
                          id < 0xA0 ? blocks(4, 1024) : sectors(4, 1024, 0, 0));
        // Showing a record of the family makes the page visible and gives a real summary and a
        // non-empty block; showing null hides it again.
        host.show(rec.get());
        EXPECT_TRUE(host.page().isVisible()) << id;
        EXPECT_NE(host.summary(*rec), "<none>") << id;
        EXPECT_FALSE(host.build(*rec).empty()) << id;
        host.show(nullptr);
        EXPECT_FALSE(host.page().isVisible()) << id;
    }
    for (uint16_t id : c.others) {
        Record rec = chip(id, id, "M", {{0, 0, 0xFFF}});
        Record mine = chip(c.ours[0], c.ours[0], "M", {{0, 0, 0xFFF}},
                           c.ours[0] < 0xA0 ? blocks(4, 1024) : sectors(4, 1024, 0, 0));
        host.show(mine.get());
        host.show(rec.get());
        EXPECT_FALSE(host.page().isVisible()) << id;
        EXPECT_EQ(host.summary(*rec), "<none>") << id;
        EXPECT_TRUE(host.build(*rec).empty()) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, FamilyTest,
    testing::Values(FamilyCase{"Quenby", 148, {0x40, 0x45, 0x80, 0x9F}, {0x20, 0x60, 0xA0, 0xC0}},
                    FamilyCase{"Orvik", 1004, {0x60, 0x7F}, {0x40, 0x80, 0x20}},
                    FamilyCase{"Dorwin", 148, {0x20, 0x3F}, {0x40, 0x60, 0x100}},
                    FamilyCase{"Talmer", 148, {0x100, 0x120, 0x140, 0x15F}, {0x160, 0xC0, 0xA0}},
                    FamilyCase{"Lusker", 148, {0xC0, 0xC4, 0xDF}, {0xE0, 0xA0, 0x100}}),
    [](const auto& info) { return std::string(info.param.plugin); });

TEST(Page, CombosAndBoxesAtCreation) {
    PluginHost host("Quenby", 148);
    ui::HeadlessDialog& page = host.page();
    EXPECT_EQ(page.itemText(IdVoltage, 2), "不打开电源");
    EXPECT_EQ(page.itemText(IdEndAction, 1), "复位运行");
    // Quenby lists four baud rates with 1000000 last; Talmer, below, lists three.
    EXPECT_EQ(page.itemCount(IdBaud), 4);
    EXPECT_EQ(page.itemText(IdBaud, 3), "1000000");
    for (int id : {IdVoltage, IdEndAction, IdBaud}) EXPECT_EQ(page.currentIndex(id), 0);
    // The forbid boxes start unchecked and disabled while security is off.
    for (int id : {IdForbidChipErase, IdForbidBoot, IdForbidProgram, IdForbidBlockErase}) {
        EXPECT_FALSE(page.isEnabled(id));
        EXPECT_FALSE(page.isChecked(id));
    }

    PluginHost talmer("Talmer", 148);
    EXPECT_EQ(talmer.page().itemCount(IdBaud), 3);
    PluginHost lusker("Lusker", 148);
    // Lusker's key edit starts as sixteen F digits and is read-only.
    EXPECT_EQ(lusker.page().text(IdKeyEdit), "FFFFFFFFFFFFFFFF");
    EXPECT_TRUE(lusker.page().isReadOnly(IdKeyEdit));
}

TEST(Page, SecurityBoxEnablesTheForbidBoxes) {
    PluginHost host("Orvik", 1004);
    Record rec = chip(96, 96, "K", {{0, 0, 0xFFF}}, blocks(4, 1024));
    host.show(rec.get());
    ui::HeadlessDialog& page = host.page();
    // Ticking security enables the forbid boxes so ForbidProgram can be ticked; unticking security
    // then unchecks and disables it, and ticking it again brings the held check back.
    ASSERT_TRUE(page.click(IdSecurity));
    ASSERT_TRUE(page.click(IdForbidProgram));
    ASSERT_TRUE(page.click(IdSecurity));
    EXPECT_FALSE(page.isChecked(IdForbidProgram));
    EXPECT_FALSE(page.isEnabled(IdForbidProgram));
    ASSERT_TRUE(page.click(IdSecurity));  // the held flag comes back
    EXPECT_TRUE(page.isChecked(IdForbidProgram));
    EXPECT_TRUE(page.isEnabled(IdForbidBlockErase));
    // Orvik's page has no ForbidBoot control.
    EXPECT_FALSE(page.hasControl(IdForbidBoot));
}

TEST(Page, DataCheckFollowsTheChipsRegions) {
    for (const char* plugin : {"Quenby", "Talmer"}) {
        PluginHost host(plugin, 148);
        // Quenby gets series id 64 and Talmer 256, each inside its plug-in's family.
        const uint16_t id = plugin[0] == 'Q' ? 64 : 256;
        Record withData = chip(id, id, "D", {{0, 0, 0xFFF}, {1, 0x1000, 0x1FFF}}, blocks(4, 1024));
        Record without = chip(id, id, "N", {{0, 0, 0xFFF}}, blocks(4, 1024));
        host.show(without.get());
        // For these two plug-ins the data option is enabled only while the shown chip has a type-1
        // region.
        EXPECT_FALSE(host.page().isEnabled(IdDataOp)) << plugin;
        host.show(withData.get());
        EXPECT_TRUE(host.page().isEnabled(IdDataOp)) << plugin;
    }
    PluginHost lusker("Lusker", 148);
    Record hcs = chip(192, 192, "H", {{0, 0x4000, 0xFFFF}}, sectors(48, 1024, 0, 0));
    lusker.show(hcs.get());
    // Lusker enables the data option even for a chip with only a code region, and fills the sector
    // combos with one item per sector, 48 here, numbered with at least two digits (03, 47).
    EXPECT_TRUE(lusker.page().isEnabled(IdDataOp));
    EXPECT_EQ(lusker.page().itemCount(IdStartBlock), 48);
    EXPECT_EQ(lusker.page().itemText(IdEndBlock, 47), "47");
    EXPECT_EQ(lusker.page().itemText(IdEndBlock, 3), "03");
}

TEST(Page, PlacedInPixelsInsideTheTabControl) {
    PluginHost host("Quenby", 148);
    PageRect r{1, 97, 232, 258};
    // PLUGIN_PLACE takes the rectangle in pixels and the page lands exactly there, inside the
    // dialog whose template id is 140.
    host.call(&r, PLUGIN_PLACE);
    const ui::Rect placed = host.page().rect();
    EXPECT_EQ(placed.x, 1);
    EXPECT_EQ(placed.y, 97);
    EXPECT_EQ(placed.cx, 232);
    EXPECT_EQ(placed.cy, 258);
    EXPECT_EQ(host.page().parentDialog()->templateId(), 140);
}

TEST(Page, CallsWithoutAPageDoNothing) {
    PluginHost host("Dorwin", 148);
    Record rec = chip(32, 32, "K", {{0, 0, 0xFFF}}, blocks(4, 1024));
    // Types 7 and 1000 are not handled and give 0.
    EXPECT_EQ(host.call(rec.get(), 7), 0);
    EXPECT_EQ(host.call(rec.get(), 1000), 0);
    // After PLUGIN_DESTROY the page dialog is gone, and every later call returns 0, including a
    // create with empty arguments and a summary request.
    host.call(nullptr, PLUGIN_DESTROY);
    EXPECT_EQ(host.backend().findDialog(148), nullptr);
    for (unsigned type : {1u, 2u, 3u, 4u, 5u}) EXPECT_EQ(host.call(rec.get(), type), 0) << type;
    PluginCreateArgs none{};
    EXPECT_EQ(host.call(&none, PLUGIN_CREATE), 0);
    EXPECT_EQ(host.call(rec.get(), PLUGIN_GET_SUMMARY), 0);
}

TEST(Page, ResultsStayValidUntilTheNextCallOfTheSameType) {
    PluginHost host("Quenby", 148);
    Record a = chip(64, 64, "A", {{0, 0, 0xFFF}}, blocks(4, 1024));
    Record b = chip(64, 64, "B", {{0, 0, 0xFFF}}, blocks(4, 1024));
    // The summary pointer is taken first; the build and show calls after it are of other types, so
    // the text must still be readable afterwards.
    const auto* text = reinterpret_cast<const char*>(host.call(a.get(), PLUGIN_GET_SUMMARY));
    host.call(b.get(), PLUGIN_BUILD_PARAMS);
    host.show(b.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text),
              "SERIES:S\r\nMODULE:A\r\nROOM:0 - FFF(4kb)\r\nBLOCKCOUNT:4\r\nBLOCKSIZE:1024\r\n");
}

}  // namespace
}  // namespace bx::plugin::test
