// The configuration dialog with the real Quenby and Orvik plug-ins: the
// tree, the filter, the tabs, the saved block, OK and Cancel, closing.
#include <cstring>
#include <filesystem>

#include "chipdb/config/add_model_dialog.h"
#include "codedata/custom_id.h"
#include "config_fixture.h"
#include "platform/atomic_file.h"
#include "platform/text.h"
#include "plugins/common/family_traits.h"

namespace bx::chipdb::test {
namespace {

using ui::HeadlessDialog;

// Maps tree handles to their captions, in the order given, so that whole levels of kChipTree can
// be compared as name lists.
std::vector<std::string> texts(HeadlessDialog& w, const std::vector<ui::TreeItem>& items) {
    std::vector<std::string> out;
    for (ui::TreeItem i : items) out.push_back(w.treeItemText(kChipTree, i));
    return out;
}
using Names = std::vector<std::string>;

TEST_F(ConfigDialogTest, OpensWithTabsTreeAndEachPluginOnce) {
    run([&](HeadlessDialog& w) {
        EXPECT_EQ(w.itemCount(kPageTabs), 3);
        EXPECT_EQ(w.itemText(kPageTabs, 0), "编程参数");
        EXPECT_EQ(w.itemText(kPageTabs, 1), "自定义ID");
        EXPECT_EQ(w.itemText(kPageTabs, 2), "接口电路");
        EXPECT_EQ(w.currentTab(kPageTabs), 0);
        EXPECT_FALSE(w.isShown(kUpdateButton));

        // Passing 0 as the parent asks for the root items, which are one per series.
        const auto roots = w.treeChildren(kChipTree, 0);
        ASSERT_EQ(texts(w, roots), (Names{"RL78", "78K0S", "RX100"}));
        const auto subseries = w.treeChildren(kChipTree, roots[0]);
        ASSERT_EQ(texts(w, subseries), (Names{"G13", "G12"}));
        EXPECT_EQ(texts(w, w.treeChildren(kChipTree, subseries[0])),
                  (Names{"R5F100LE", "R5F100LA"}));
        EXPECT_EQ(texts(w, w.treeChildren(kChipTree, roots[1])), (Names{"UPD78F9200"}))
            << "a series without subseries holds its models itself";
        // 0 is the value meaning that no tree item is selected.
        EXPECT_EQ(w.selectedTreeItem(kChipTree), 0) << "no model chosen yet";

        // "Quenby.dll" named by two entries is loaded once.
        EXPECT_EQ(dialog.plugins.count(), 2u);
        // The summary page belongs to tab 0. The pages of the other two tabs exist, but they are
        // hidden while tab 0 is current.
        EXPECT_TRUE(summary().isVisible());
        EXPECT_FALSE(backend.findDialog(codedata::kCustomIdPage)->isVisible());
        EXPECT_FALSE(backend.findDialog(kDevelopmentPage)->isVisible());
        // Without a chosen model the list head's family page shows.
        EXPECT_TRUE(quenbyPage()->isVisible());
        EXPECT_FALSE(orvikPage()->isVisible());
    });
    EXPECT_TRUE(boxes().empty());
}

// The summary is placed at (1,24) inside the tab client area and is 4 narrower than it. The family
// page is placed directly below it: if the summary's cy were 100, the page would start at y 123.
// The family page has a fixed height of 258, while the custom ID page gets the tab height minus
// 27.
TEST_F(ConfigDialogTest, PagesSitInsideTheFirstTab) {
    run([&](HeadlessDialog& w) {
        const ui::Rect tabs = w.clientRect(kPageTabs);
        const ui::Rect s = summary().rect();
        EXPECT_EQ(s.x, 1);
        EXPECT_EQ(s.y, 24);
        EXPECT_EQ(s.cx, tabs.cx - 4);
        EXPECT_EQ(quenbyPage()->rect().y, s.cy + 23);
        EXPECT_EQ(quenbyPage()->rect().cx, tabs.cx - 4);
        EXPECT_EQ(quenbyPage()->rect().cy, 258);
        EXPECT_EQ(backend.findDialog(codedata::kCustomIdPage)->rect().cy, tabs.cy - 27);
        // The summary is parented to the configuration dialog itself, not to the tab control.
        EXPECT_EQ(summary().parentDialog(), &w);
    });
}

// Setting current before run makes the dialog open with that model's leaf selected and its name in
// the filter.
TEST_F(ConfigDialogTest, SelectingASeriesOrSubseriesNodeChangesNothing) {
    current = model("R5F100LA");
    run([&](HeadlessDialog& w) {
        EXPECT_EQ(w.selectedTreeItem(kChipTree), leaf(w, "R5F100LA"));
        EXPECT_EQ(w.text(kFilterEdit), "R5F100LA");
        const std::string before = summary().text(kSummaryEdit);
        EXPECT_NE(before.find("MODULE:R5F100LA\r\n"), std::string::npos);
        // Series and subseries nodes are not models. Selecting them leaves the chosen chip, the
        // filter text, the summary and the visible family page as they were.
        for (const char* node : {"RL78", "G12", "78K0S", "RX100"}) {
            ASSERT_TRUE(w.selectTree(kChipTree, w.findTreeItem(kChipTree, node)));
            EXPECT_EQ(dialog.currentChip, model("R5F100LA")) << node;
            EXPECT_EQ(w.text(kFilterEdit), "R5F100LA") << node;
            EXPECT_EQ(summary().text(kSummaryEdit), before) << node;
            EXPECT_TRUE(quenbyPage()->isVisible()) << node;
            EXPECT_FALSE(orvikPage()->isVisible()) << node;
        }
    });
}

TEST_F(ConfigDialogTest, SelectingAModelShowsItsFamilyPageAndSummary) {
    run([&](HeadlessDialog& w) {
        // Selecting a leaf makes it the current chip, writes its name into the filter, and shows
        // the page of the plug-in for its family.
        ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "UPD78F9200")));
        EXPECT_EQ(dialog.currentChip, model("UPD78F9200"));
        EXPECT_EQ(w.text(kFilterEdit), "UPD78F9200");
        EXPECT_TRUE(orvikPage()->isVisible());
        EXPECT_FALSE(quenbyPage()->isVisible());
        const std::string orvik =
            "SERIES:78K0S\r\nMODULE:UPD78F9200\r\nROOM:0 - 7FF(2kb)\r\n"
            "BLOCKCOUNT:2\r\nBLOCKSIZE:1024\r\n";
        EXPECT_EQ(summary().text(kSummaryEdit), orvik);

        // A model no loaded plug-in serves: no page, the summary stays.
        ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "R5F51111")));
        EXPECT_EQ(dialog.currentChip, model("R5F51111"));
        EXPECT_FALSE(orvikPage()->isVisible());
        EXPECT_FALSE(quenbyPage()->isVisible());
        EXPECT_EQ(summary().text(kSummaryEdit), orvik);
    });
}

// In operator view, choosing a model that no plug-in serves replaces the summary with a message
// naming that model. In the normal view, the previous summary is kept instead.
TEST_F(ConfigDialogTest, AnOperatorLearnsAtOnceThatNoPluginServesTheModel) {
    backend.setOperatorView(true);
    run([&](HeadlessDialog& w) {
        ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "UPD78F9200")));
        ASSERT_NE(summary().text(kSummaryEdit).find("MODULE:UPD78F9200"), std::string::npos);
        ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "R5F51111")));
        EXPECT_FALSE(orvikPage()->isVisible());
        EXPECT_FALSE(quenbyPage()->isVisible());
        EXPECT_EQ(summary().text(kSummaryEdit), "没有可用的参数插件支持型号R5F51111")
            << "not the summary of the model chosen before";
        // A served model shows its own summary again.
        ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "UPD78F9200")));
        EXPECT_NE(summary().text(kSummaryEdit).find("MODULE:UPD78F9200"), std::string::npos);
    });
}

// Matching ignores case and looks for the typed text anywhere in a model name. When several models
// match, the first one in list order is chosen: "r5f1" fits both R5F100 models and picks R5F100LE.
TEST_F(ConfigDialogTest, FilterSelectsTheFirstMatchInListOrder) {
    run([&](HeadlessDialog& w) {
        struct Step {
            const char* typed;
            const char* chosen;
        } steps[] = {
            {"f100l", "R5F100LE"},  // R5F100LE comes before R5F100LA in the list
            {"0la", "R5F100LA"},
            {"r5f1", "R5F100LE"},
            {"9200", "UPD78F9200"},
        };
        for (const Step& s : steps) {
            ASSERT_TRUE(w.typeText(kFilterEdit, s.typed));
            EXPECT_EQ(dialog.currentChip, model(s.chosen)) << s.typed;
            EXPECT_EQ(w.selectedTreeItem(kChipTree), leaf(w, s.chosen)) << s.typed;
            // Unlike tree selection, a filter match does not overwrite what was typed.
            EXPECT_EQ(w.text(kFilterEdit), s.typed) << "nothing is written back";
            EXPECT_NE(summary().text(kSummaryEdit).find(std::string("MODULE:") + s.chosen),
                      std::string::npos);
        }
        // The last step chose UPD78F9200, so the Orvik page is the one that stays visible.
        EXPECT_TRUE(orvikPage()->isVisible());
    });
}

// A filter that matches nothing blanks the summary but keeps the current chip. OK then still
// produces a block for that chip.
TEST_F(ConfigDialogTest, FilterMatchingNothingClearsTheSummaryAndOkKeepsTheModel) {
    const int result = run([&](HeadlessDialog& w) {
        ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "R5F10268")));
        ASSERT_FALSE(summary().text(kSummaryEdit).empty());
        ASSERT_TRUE(w.typeText(kFilterEdit, "no such model"));
        EXPECT_EQ(summary().text(kSummaryEdit), "");
        EXPECT_EQ(dialog.currentChip, model("R5F10268"));
        // The same model matched again shows its summary again.
        ASSERT_TRUE(w.typeText(kFilterEdit, "10268"));
        EXPECT_NE(summary().text(kSummaryEdit), "");
        ASSERT_TRUE(w.typeText(kFilterEdit, "zzz"));
        ASSERT_TRUE(w.click(ui::IdOk));
    });
    EXPECT_EQ(result, ui::IdOk);
    const auto block = takeResult(dialog, &customId);
    ASSERT_TRUE(block);
    EXPECT_EQ(modelOf(*block), "R5F10268");
    // The type id is read as a little-endian 16-bit value from the chip section, at kChipAt plus
    // ChipTypeId.
    EXPECT_EQ(param::getLe16(block->data() + param::kChipAt + param::ChipTypeId), 130);
}

// Tabs 1 and 2 hide the summary and every family page. A model chosen while on one of them shows
// no page until tab 0 is selected again, and then the page of the model current at that moment is
// shown.
TEST_F(ConfigDialogTest, TabsOneAndTwoHideEveryFamilyPage) {
    current = model("R5F100LE");
    run([&](HeadlessDialog& w) {
        HeadlessDialog& custom = *backend.findDialog(codedata::kCustomIdPage);
        HeadlessDialog& development = *backend.findDialog(kDevelopmentPage);
        ASSERT_TRUE(w.selectItem(kPageTabs, 1));
        EXPECT_FALSE(quenbyPage()->isVisible());
        EXPECT_FALSE(orvikPage()->isVisible());
        EXPECT_FALSE(summary().isVisible());
        EXPECT_TRUE(custom.isVisible());
        EXPECT_FALSE(development.isVisible());

        // Choosing a model meanwhile shows no family page.
        ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "UPD78F9200")));
        EXPECT_FALSE(orvikPage()->isVisible());

        ASSERT_TRUE(w.selectItem(kPageTabs, 2));
        EXPECT_FALSE(quenbyPage()->isVisible());
        EXPECT_FALSE(orvikPage()->isVisible());
        EXPECT_FALSE(custom.isVisible());
        EXPECT_TRUE(development.isVisible());

        ASSERT_TRUE(w.selectItem(kPageTabs, 0));
        EXPECT_TRUE(orvikPage()->isVisible()) << "the current model's family page";
        EXPECT_FALSE(quenbyPage()->isVisible());
        EXPECT_TRUE(summary().isVisible());
        EXPECT_FALSE(custom.isVisible());
        EXPECT_FALSE(development.isVisible());
    });
}

TEST_F(ConfigDialogTest, ReopeningWithTheSavedBlockRestoresThePage) {
    current = model("R5F100LE");
    run([&](HeadlessDialog& w) {
        HeadlessDialog* page = quenbyPage();
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->selectItem(plugin::IdVoltage, 1));  // "5.0V"
        ASSERT_TRUE(page->click(plugin::IdAutoProgram));
        ASSERT_TRUE(w.click(ui::IdOk));
    });
    // takeResult moves the block out of the dialog, which is why the dialog no longer holds
    // paramBlock afterwards.
    const auto block = takeResult(dialog, &customId);
    ASSERT_TRUE(block);
    EXPECT_EQ((*block)[param::kOptionsAt + param::OptVoltage], 1);
    EXPECT_FALSE(dialog.paramBlock) << "the dialog gave the block up";

    // The second argument hands the saved block to the dialog, so the plug-in page can restore its
    // controls from that block.
    run(
        [&](HeadlessDialog&) {
            HeadlessDialog* page = quenbyPage();
            ASSERT_TRUE(page);
            EXPECT_TRUE(page->isVisible());
            EXPECT_EQ(page->currentIndex(plugin::IdVoltage), 1);
            EXPECT_TRUE(page->isChecked(plugin::IdAutoProgram));
            // The block range returns to the whole chip (type 5 after type 2).
            EXPECT_EQ(page->currentIndex(plugin::IdEndBlock), 63);
        },
        &*block);

    // A fresh opening without the block starts from the page's defaults:
    // plug-ins keep nothing between openings.
    run([&](HeadlessDialog&) {
        EXPECT_EQ(quenbyPage()->currentIndex(plugin::IdVoltage), 0);
        EXPECT_FALSE(quenbyPage()->isChecked(plugin::IdAutoProgram));
    });
}

TEST_F(ConfigDialogTest, MissingPluginIsReportedAndTheOthersWork) {
    // The extra entries add a plug-in that cannot be loaded and a second Quenby entry. Quenby is
    // still loaded only once, and the names are kept in order of their first appearance.
    table = tableOf(std::string(kTable) +
                    "SERIES_NAME(\"Missing.dll\", 33, \"78F05\", \"78K0\", \"Kx2\", 0)\r\n"
                    "SERIES_NAME(\"Quenby.dll\", 131, \"R5F104\", \"RL78\", \"G14\", 2)\r\n");
    run([&](HeadlessDialog& w) {
        EXPECT_EQ(dialog.plugins.count(), 2u);
        EXPECT_EQ(dialog.plugins.names, (Names{"Quenby.dll", "Orvik.dll"}));
        ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "R5F100LA")));
        EXPECT_TRUE(quenbyPage()->isVisible());
        EXPECT_NE(summary().text(kSummaryEdit).find("MODULE:R5F100LA"), std::string::npos);
    });
    // The failed plug-in produces a single box, and the other plug-ins keep working.
    EXPECT_EQ(boxes(), (Names{"加载Missing.dll失败!!"}));
}

TEST_F(ConfigDialogTest, TheSampleSettingsLoadAllFivePlugins) {
    std::string ini;
    ASSERT_EQ(readFile(std::string(BRAXO_DATA_DIR) + "/bx.ini", ini), FileOk);
    // The sample settings file is first passed through decodeTextFile, and the table is parsed
    // from the decoded text.
    table = tableOf(decodeTextFile(ini));
    ASSERT_EQ(loadChipDatabase(std::string(BRAXO_DATA_DIR) + "/bxchip.cps", true, &list), ChipDbOk);
    run([&](HeadlessDialog& w) {
        EXPECT_EQ(dialog.plugins.count(), 5u);
        // A case-insensitive fragment is enough to select MC9S12C32. Its plug-in's summary
        // contains a SECTOR COUNT field.
        ASSERT_TRUE(w.typeText(kFilterEdit, "9s12c32"));
        EXPECT_STREQ(dialog.currentChip->modelName, "MC9S12C32");
        EXPECT_NE(summary().text(kSummaryEdit).find("SECTOR COUNT:"), std::string::npos);
    });
    EXPECT_TRUE(boxes().empty());
}

// With an empty list the tree has no roots and no family page is shown. OK still closes the dialog
// with IdOk, but no block is produced.
TEST_F(ConfigDialogTest, EmptyDatabaseAndOkWithoutAModel) {
    list = ChipList();
    const int result = run([&](HeadlessDialog& w) {
        EXPECT_TRUE(w.treeChildren(kChipTree, 0).empty());
        EXPECT_FALSE(quenbyPage()->isVisible());
        ASSERT_TRUE(w.click(ui::IdOk));
    });
    EXPECT_EQ(result, ui::IdOk);
    EXPECT_FALSE(takeResult(dialog, &customId));
}

// OK on a model that no plug-in serves shows a box and leaves the dialog open. Once a served model
// is chosen, OK closes it.
TEST_F(ConfigDialogTest, OkRefusesAModelNoPluginServes) {
    const int result = run([&](HeadlessDialog& w) {
        ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "R5F51111")));
        ASSERT_TRUE(w.click(ui::IdOk));
        EXPECT_FALSE(w.isClosed());
        EXPECT_EQ(boxes(), (Names{"没有可用的参数插件支持型号R5F51111，请选择其他型号!!"}));
        ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "UPD78F9200")));
        ASSERT_TRUE(w.click(ui::IdOk));
        EXPECT_TRUE(w.isClosed());
    });
    EXPECT_EQ(result, ui::IdOk);
    const auto block = takeResult(dialog, &customId);
    ASSERT_TRUE(block);
    EXPECT_EQ(modelOf(*block), "UPD78F9200");
}

TEST_F(ConfigDialogTest, KeptBlockOfTheSameModelServesWhenItsPluginIsGone) {
    current = model("R5F100LE");
    run([&](HeadlessDialog& w) { ASSERT_TRUE(w.click(ui::IdOk)); });
    const auto block = takeResult(dialog, &customId);
    ASSERT_TRUE(block);
    // The new table names only Orvik, so the Quenby plug-in that served R5F100LE is no longer
    // loaded.
    table = tableOf("START\r\nSERIES_NAME(\"Orvik.dll\", 96, \"78F92\", \"78K0S\", \"\", 1)\r\n");
    // Reopening with the kept block of that same model and pressing OK produces no box. takeResult
    // returns a block equal to the one passed in.
    const int result = run([&](HeadlessDialog& w) { ASSERT_TRUE(w.click(ui::IdOk)); }, &*block);
    EXPECT_EQ(result, ui::IdOk);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(takeResult(dialog, &customId), block);
}

// Cancel destroys the configuration dialog, every plug-in page and the custom ID page, and unloads
// all plug-in modules.
TEST_F(ConfigDialogTest, CancelAndClosingReleaseEverything) {
    current = model("R5F100LE");
    const int result = run([&](HeadlessDialog& w) {
        ASSERT_TRUE(quenbyPage());
        ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "UPD78F9200")));
        ASSERT_TRUE(w.click(ui::IdCancel));
    });
    EXPECT_EQ(result, ui::IdCancel);
    EXPECT_EQ(backend.findDialog(kConfigDialog), nullptr);
    EXPECT_EQ(quenbyPage(), nullptr) << "type 6 destroyed the plug-in pages";
    EXPECT_EQ(orvikPage(), nullptr);
    EXPECT_EQ(backend.findDialog(codedata::kCustomIdPage), nullptr);
    EXPECT_EQ(dialog.plugins.count(), 0u);
    EXPECT_EQ(dialog.plugins.modules.size(), 0u);
}

// The value is hex text turned into bytes. "0001" with length 4 gives 00 01 followed by zero
// padding. "A1B2C3" with length 2 keeps only A1 B2, so the third byte checked is 0.
TEST_F(ConfigDialogTest, CustomIdGoesIntoTheOptionsSection) {
    struct Case {
        const char* value;
        const char* length;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"0001", "4", {0x00, 0x01, 0x00, 0x00}},
        {"A1B2C3", "2", {0xA1, 0xB2, 0x00}},  // only `length` bytes reach the block
    };
    for (const Case& c : cases) {
        // Clearing the records makes the box check below see only the boxes from this case's run.
        backend.clearRecords();
        run([&](HeadlessDialog& w) {
            ASSERT_TRUE(w.selectTree(kChipTree, leaf(w, "R5F100LE")));
            ASSERT_TRUE(w.selectItem(kPageTabs, kTabCustomId));
            HeadlessDialog& page = *backend.findDialog(codedata::kCustomIdPage);
            ASSERT_TRUE(page.click(codedata::kIdUseCheck));
            ASSERT_TRUE(page.typeText(codedata::kIdValueEdit, c.value));
            ASSERT_TRUE(page.typeText(codedata::kIdLengthEdit, c.length));
            ASSERT_TRUE(page.typeText(codedata::kIdAddressEdit, "1f00"));
            ASSERT_TRUE(w.click(ui::IdOk));
        });
        // customId is reset before takeResult, so the checks on it show that takeResult writes the
        // page's settings into it.
        customId = {};
        const auto block = takeResult(dialog, &customId);
        ASSERT_TRUE(block);
        codedata::CustomIdFields f;
        ASSERT_TRUE(codedata::readCustomIdFields(*block, &f));
        EXPECT_EQ(f.length, std::stoul(c.length)) << c.value;
        EXPECT_EQ(f.address, 0x1F00u) << c.value;
        EXPECT_EQ(std::vector<uint8_t>(f.value, f.value + c.expected.size()), c.expected)
            << c.value;
        EXPECT_EQ(customId.enabled, 1u) << "the page's record went to the main window";
        EXPECT_EQ(customId.length, std::stoul(c.length));
        EXPECT_TRUE(boxes().empty());
    }

    // Opened again with those settings, the page shows them.
    current = model("R5F100LE");
    run([&](HeadlessDialog&) {
        HeadlessDialog& page = *backend.findDialog(codedata::kCustomIdPage);
        EXPECT_TRUE(page.isChecked(codedata::kIdUseCheck));
        EXPECT_EQ(page.text(codedata::kIdValueEdit), "A1B2");
        EXPECT_EQ(page.text(codedata::kIdAddressEdit), "1f00");
    });
}

TEST_F(ConfigDialogTest, CustomIdFailureAtOkTurnsItOffAndStillCloses) {
    // These preset settings make the custom ID page open with its use box already checked.
    customId.enabled = 1;
    customId.length = 2;
    customId.address = 0x100;
    current = model("R5F100LE");
    const int result = run([&](HeadlessDialog& w) {
        HeadlessDialog& page = *backend.findDialog(codedata::kCustomIdPage);
        ASSERT_TRUE(page.isChecked(codedata::kIdUseCheck));
        ASSERT_TRUE(w.selectItem(kPageTabs, kTabCustomId));
        // Emptying the value makes OK show a warning. The dialog still closes with IdOk, and
        // custom ID is turned off both in the settings passed to takeResult and in the block,
        // where length 0 is stored.
        ASSERT_TRUE(page.typeText(codedata::kIdValueEdit, ""));
        ASSERT_TRUE(w.click(ui::IdOk));
    });
    EXPECT_EQ(result, ui::IdOk);
    EXPECT_EQ(boxes(), (Names{"安全ID初值未填写，自定义ID将设置失败!!"}));
    codedata::CustomIdSettings mainSettings;  // as the main window holds it after clearing
    const auto block = takeResult(dialog, &mainSettings);
    ASSERT_TRUE(block);
    EXPECT_EQ(mainSettings.enabled, 0u);
    codedata::CustomIdFields f;
    ASSERT_TRUE(codedata::readCustomIdFields(*block, &f));
    EXPECT_EQ(f.length, 0u);
}

TEST_F(ConfigDialogTest, AddedModelsAreSortedShownAndSaved) {
    current = model("R5F100LE");
    // The scripted add dialog adds R5F100AA through a manual record and then closes itself. It
    // runs when the summary page's add button is clicked.
    backend.onModal(kAddModelDialog, [](HeadlessDialog& a) {
        ASSERT_TRUE(a.click(kManualRadio));
        ASSERT_TRUE(a.typeText(kRecordEdit,
                               "SERIES:RL78<128>\r\nSUBSERIES:G13<129>\r\nMODULE:R5F100AA\r\n"
                               "ROOM:<1>{0|0|7fff}\r\nPORTDEF:<2>\r\nBLOCKCOUNT:<32>\r\n"
                               "BLOCKSIZE:<1024>\r\nNOTE:()"));
        ASSERT_TRUE(a.click(kAddRecordButton));
        EXPECT_TRUE(a.closeBox());
    });
    run([&](HeadlessDialog& w) {
        ASSERT_TRUE(summary().click(kAddModelButton));
        const ui::TreeItem g13 = w.findTreeItem(kChipTree, "G13");
        // After an addition the list is sorted again and the tree is rebuilt, so the new model
        // appears first under G13 while the previously chosen model stays selected.
        EXPECT_EQ(texts(w, w.treeChildren(kChipTree, g13)),
                  (Names{"R5F100AA", "R5F100LA", "R5F100LE"}));
        EXPECT_EQ(w.selectedTreeItem(kChipTree), leaf(w, "R5F100LE"))
            << "the chosen model stays selected";
        ASSERT_TRUE(w.click(ui::IdCancel));
    });
    // Even though the dialog was cancelled, the addition stays: the shared list was sorted in
    // place, and the database was written to the temporary directory with six models.
    EXPECT_EQ(boxes(), (Names{"添加成功!!"}));
    EXPECT_STREQ(list.head()->modelName, "R5F100AA") << "the list was sorted in place";
    ChipList saved;
    ASSERT_EQ(loadChipDatabase(dir.file("bxchip.cps"), true, &saved), ChipDbOk);
    EXPECT_EQ(saved.size(), 6u);
    EXPECT_TRUE(findChipByModel(saved, "R5F100AA"));
}

// Closing the add dialog without adding anything leaves no database file in the temporary
// directory.
TEST_F(ConfigDialogTest, NothingAddedNothingSaved) {
    backend.onModal(kAddModelDialog, [](HeadlessDialog& a) { EXPECT_TRUE(a.closeBox()); });
    run([&](HeadlessDialog&) { ASSERT_TRUE(summary().click(kAddModelButton)); });
    EXPECT_FALSE(std::filesystem::exists(dir.file("bxchip.cps")));
}

}  // namespace
}  // namespace bx::chipdb::test
