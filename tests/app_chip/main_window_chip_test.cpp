// The main window's chip configuration on the headless backend with the real
// plug-ins: the model and block taken on OK, Cancel, the list taken back,
// the custom ID resolved on every rebuilt image, the saved model at start-up.
#include "app/main_window_chip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "app/main_window_template.h"
#include "chip_files.h"
#include "chipdb/chip_database.h"
#include "chipdb/config/add_model_dialog.h"
#include "chipdb/config/config_dialog.h"
#include "codedata/custom_id_page.h"
#include "platform/atomic_file.h"
#include "platform/headless_loop.h"
#include "plugins/common/family_traits.h"
#include "plugins/common/param_block.h"
#include "record_text.h"
#include "temp_dir.h"
#include "ui/headless/headless_backend.h"

namespace bx::app {
namespace {

using codedata::test::Bytes;
using ui::HeadlessDialog;
using Names = std::vector<std::string>;

// Each test starts from a fresh main window on the headless backend, initialised against kChipIni
// and kChipDatabase. The fill check is cleared, and the chip callbacks record the chosen models
// and count project saves.
class ChipWindowTest : public ::testing::Test {
  protected:
    ChipWindowTest() {
        EXPECT_EQ(writeFileAtomic(data.file("bx.ini"), test::kChipIni), FileOk);
        EXPECT_EQ(writeFileAtomic(data.file("bxchip.cps"), test::kChipDatabase), FileOk);
        // Whenever the dialog is replaced, the window is reset first, so a window never outlives
        // the dialog it was built on.
        dialog = backend.createDialog(mainWindowTemplate(), nullptr);
        MainWindowContext context;
        context.dataDir = data.path();
        context.now = [] { return LocalTime{2024, 6, 1, 9, 30, 15}; };
        context.backend = &backend;
        window = std::make_unique<MainWindow>(*dialog, loop, context);
        main().setVisible(true);
        EXPECT_TRUE(window->initDialog());
        main().setChecked(kFillCheck, false);
        // These let tests check that OK reports one model and triggers one save, while Cancel does
        // neither.
        window->chip.modelChosen = [this](const std::string& m) { chosen.push_back(m); };
        window->chip.saveProject = [this] { ++saves; };
    }

    HeadlessDialog& main() { return static_cast<HeadlessDialog&>(*dialog); }
    // A new window started on `database` as bxchip.cps; its log as shown.
    std::string startWithDatabase(const std::string& database) {
        // bxchip.cps is rewritten before the new window is built, so the new window's initDialog
        // loads this database. No fixed clock is set on this path.
        EXPECT_EQ(writeFileAtomic(data.file("bxchip.cps"), database), FileOk);
        // The old window goes before the dialog it was built on is replaced.
        window.reset();
        dialog = backend.createDialog(mainWindowTemplate(), nullptr);
        MainWindowContext context;
        context.dataDir = data.path();
        context.backend = &backend;
        window = std::make_unique<MainWindow>(*dialog, loop, context);
        main().setVisible(true);
        EXPECT_TRUE(window->initDialog());
        // The log edit as it stands right after initialisation, which is where load problems are
        // reported.
        return main().text(kLogEdit);
    }
    chipdb::ChipRecord* model(const char* name) {
        // Returns null when the model is not in the loaded list, so the result can be compared
        // with chip.current directly.
        return chipdb::findChipByModel(window->chip.list, name);
    }
    // The configuration button with `script` acting on the dialog.
    void configure(const std::function<void(HeadlessDialog&)>& script) {
        // The script is registered before the click because the configuration dialog runs modally
        // inside clickTool.
        backend.onModal(chipdb::kConfigDialog, script);
        ASSERT_TRUE(main().clickTool(kCmdChipConfig));
    }
    static void pick(HeadlessDialog& c, const char* name) {
        // Selecting the tree item by model name makes it the dialog's current model, which OK
        // later takes.
        ASSERT_TRUE(c.selectTree(chipdb::kChipTree, c.findTreeItem(chipdb::kChipTree, name)));
    }
    // Custom ID settings typed on page 161.
    void typeCustomId(HeadlessDialog& c, const char* value, const char* length, bool marker,
                      const char* where) {
        // The custom ID tab is selected first; its page is then found as its own dialog by
        // template number.
        ASSERT_TRUE(c.selectItem(chipdb::kPageTabs, chipdb::kTabCustomId));
        HeadlessDialog& page = *backend.findDialog(codedata::kCustomIdPage);
        // The use check toggles, so it is clicked only when it is not already on.
        if (!page.isChecked(codedata::kIdUseCheck)) {
            ASSERT_TRUE(page.click(codedata::kIdUseCheck));
        }
        ASSERT_TRUE(page.typeText(codedata::kIdValueEdit, value));
        ASSERT_TRUE(page.typeText(codedata::kIdLengthEdit, length));
        // `marker` chooses between placing the ID after a marker string and at a manual start
        // address; `where` goes into the edit for that choice.
        ASSERT_TRUE(page.click(marker ? codedata::kIdMarkerRadio : codedata::kIdManualRadio));
        ASSERT_TRUE(
            page.typeText(marker ? codedata::kIdMarkerEdit : codedata::kIdAddressEdit, where));
    }
    std::string addHexFile(const std::string& name, uint16_t at, const Bytes& bytes) {
        const std::string path = data.file(name);
        // One Intel HEX data record at `at`, then the end record. Loading it rebuilds the image,
        // which reports custom ID problems again.
        codedata::test::writeFile(
            path, codedata::test::joinLines(
                      {codedata::test::ihex(0, at, bytes), codedata::test::ihexEnd()}));
        EXPECT_TRUE(loadCodeFile(*window, path));
        return path;
    }
    codedata::CustomIdFields customIdFields() {
        codedata::CustomIdFields f;
        EXPECT_TRUE(window->chip.paramBlock);
        // Without a block the fields stay default, so the length reads 0; the EXPECT above has
        // already flagged that case.
        if (window->chip.paramBlock) {
            EXPECT_TRUE(codedata::readCustomIdFields(*window->chip.paramBlock, &f));
        }
        return f;
    }
    Names boxes() const {
        Names out;
        for (const auto& b : backend.messageBoxes()) out.push_back(b.text);
        return out;
    }

    bx::test::TempDir data;
    HeadlessLoop loop;
    ui::HeadlessBackend backend;
    std::unique_ptr<ui::Dialog> dialog;
    std::unique_ptr<MainWindow> window;
    Names chosen;
    int saves = 0;
};

TEST_F(ChipWindowTest, StartupLoadsTheDatabase) {
    // All four records load. No model is current until an OK in the configuration dialog or
    // restoreSavedModel.
    EXPECT_EQ(window->chip.list.size(), 4u);
    EXPECT_EQ(window->chip.current, nullptr);
    EXPECT_EQ(main().text(kModelStatic), "");
}

TEST_F(ChipWindowTest, DroppedRecordsAreLoggedAfterTheBanner) {
    // A record without its MODULE line is dropped at start-up; the line that
    // says so must survive the log's opening, on screen and in braxo.log.
    std::string database = test::kChipDatabase;
    // The appended record has no MODULE line, so the list stays at four and the drop is reported.
    database +=
        "[\r\nSERIES:78K0S<96>\r\nSUBSERIES:<>\r\n"
        "ROOM:<1>{0|0|7ff}\r\nPORTDEF:<1>\r\nBLOCKCOUNT:<2>\r\nBLOCKSIZE:<1024>\r\nNOTE:()\r\n]"
        "\r\n";
    const std::string shown = startWithDatabase(database);
    EXPECT_EQ(window->chip.list.size(), 4u);
    // The drop report must sit in the on-screen log next to the banner, name bxchip.cps and also
    // reach braxo.log.
    EXPECT_NE(shown.find("BRAXO Sofware"), std::string::npos) << shown;
    EXPECT_NE(shown.find("bxchip.cps"), std::string::npos) << shown;
    EXPECT_NE(shown.find("未加载"), std::string::npos) << shown;
    std::string file;
    ASSERT_EQ(readFile(data.file("braxo.log"), file), FileOk);
    EXPECT_NE(file.find("未加载"), std::string::npos) << file;
}

TEST_F(ChipWindowTest, ManyDroppedRecordsAreSummedUpOnScreenAndListedInTheFile) {
    std::string database = test::kChipDatabase;
    // 25 records with only a MODULE line; every one of them is dropped.
    for (int i = 0; i < 25; ++i) database += "[\r\nMODULE:BAD" + std::to_string(i) + "\r\n]\r\n";
    const std::string shown = startWithDatabase(database);
    // The screen lists BAD0 to BAD19 and sums up the remaining 5; the file lists all 25.
    EXPECT_NE(shown.find(" BAD19 "), std::string::npos) << shown;
    EXPECT_EQ(shown.find(" BAD20 "), std::string::npos) << shown;
    EXPECT_NE(shown.find("另有5条记录问题未显示"), std::string::npos) << shown;
    std::string file;
    ASSERT_EQ(readFile(data.file("braxo.log"), file), FileOk);
    for (const char* model : {" BAD0 ", " BAD20 ", " BAD24 "})
        EXPECT_NE(file.find(model), std::string::npos) << model;
}

TEST_F(ChipWindowTest, ARecordWithANumberWiderThanItsFieldLoadsAndIsReported) {
    std::string database = test::kChipDatabase;
    // 15 is the length of "BLOCKCOUNT:<64>". 70000 does not fit 16 bits and is read as 70000 -
    // 65536 = 4464.
    database.replace(database.find("BLOCKCOUNT:<64>"), 15, "BLOCKCOUNT:<70000>");
    const std::string shown = startWithDatabase(database);
    EXPECT_NE(shown.find("数值超出字段范围: BLOCKCOUNT:<70000> does not fit 16 bits; read as 4464"),
              std::string::npos)
        << shown;
    EXPECT_NE(model("R5F100LE"), nullptr) << "the record still loads";
}

TEST_F(ChipWindowTest, OkTakesTheModelAndTheBlockThePluginBuilt) {
    configure([&](HeadlessDialog& c) {
        pick(c, "R5F100LE");
        // The dialog with template number 148 holds the voltage control; index 1 chosen there must
        // show up in the block.
        ASSERT_TRUE(backend.findDialog(148)->selectItem(plugin::IdVoltage, 1));
        ASSERT_TRUE(c.click(ui::IdOk));
    });
    EXPECT_EQ(main().text(kModelStatic), "R5F100LE");
    EXPECT_EQ(window->chip.current, model("R5F100LE"));
    EXPECT_TRUE(window->chipSelected);
    ASSERT_TRUE(window->chip.paramBlock);
    const std::vector<uint8_t>& block = *window->chip.paramBlock;
    // The options area holds the voltage index, and the chip area holds the type ID 129 in
    // little-endian order.
    EXPECT_EQ(block[param::kOptionsAt + param::OptVoltage], 1);
    EXPECT_EQ(param::getLe16(block.data() + param::kChipAt + param::ChipTypeId), 129);
    EXPECT_EQ(chosen, Names{"R5F100LE"});
    // OK reports the model once and saves the project once.
    EXPECT_EQ(saves, 1);
    ASSERT_TRUE(window->codeFiles.chip) << "the combined image follows the new chip";
    EXPECT_EQ(window->codeFiles.chip->typeId, 129);
    EXPECT_EQ(main().text(kStatusStatic), "链接编程器");

    // Reopened: the model is selected and its page shows the saved settings.
    configure([&](HeadlessDialog& c) {
        // On reopening, the filter edit shows the saved model and the page shows the saved voltage
        // index.
        EXPECT_EQ(c.text(chipdb::kFilterEdit), "R5F100LE");
        EXPECT_EQ(backend.findDialog(148)->currentIndex(plugin::IdVoltage), 1);
        ASSERT_TRUE(c.click(ui::IdCancel));
    });
}

TEST_F(ChipWindowTest, CancelKeepsTheModelButTakesTheListBack) {
    configure([&](HeadlessDialog& c) {
        pick(c, "R5F100LA");
        ASSERT_TRUE(c.click(ui::IdOk));
    });
    // A copy of the block after the first OK, used to show that Cancel leaves it untouched.
    const std::vector<uint8_t> block = *window->chip.paramBlock;
    // The add-model script enters a record by hand. The added record stays even though the
    // configuration dialog is then cancelled.
    backend.onModal(chipdb::kAddModelDialog, [](HeadlessDialog& a) {
        ASSERT_TRUE(a.click(chipdb::kManualRadio));
        ASSERT_TRUE(a.typeText(chipdb::kRecordEdit,
                               "SERIES:RL78<128>\r\nSUBSERIES:G13<129>\r\nMODULE:R5F1006A\r\n"
                               "ROOM:<1>{0|0|3fff}\r\nPORTDEF:<2>\r\nBLOCKCOUNT:<16>\r\n"
                               "BLOCKSIZE:<1024>\r\nNOTE:()"));
        ASSERT_TRUE(a.click(chipdb::kAddRecordButton));
        EXPECT_TRUE(a.closeBox());
    });
    configure([&](HeadlessDialog& c) {
        pick(c, "UPD78F9200");
        // The add button is on the summary page, a separate dialog found by template number.
        ASSERT_TRUE(backend.findDialog(chipdb::kSummaryPage)->click(chipdb::kAddModelButton));
        ASSERT_TRUE(c.click(ui::IdCancel));
    });
    EXPECT_EQ(main().text(kModelStatic), "R5F100LA");
    EXPECT_EQ(window->chip.current, model("R5F100LA"));
    EXPECT_EQ(*window->chip.paramBlock, block);
    EXPECT_EQ(saves, 1);
    // Five models after the add; the new one heads the list, and the rewritten bxchip.cps contains
    // it too.
    ASSERT_EQ(window->chip.list.size(), 5u);
    EXPECT_STREQ(window->chip.list.head()->modelName, "R5F1006A") << "sorted into its subseries";
    chipdb::ChipList saved;
    ASSERT_EQ(chipdb::loadChipDatabase(data.file("bxchip.cps"), true, &saved), chipdb::ChipDbOk);
    EXPECT_TRUE(chipdb::findChipByModel(saved, "R5F1006A"));
}

TEST_F(ChipWindowTest, MarkerFoundGivesTheAddressAfterIt) {
    // The marker "SN=" starts at 0x1000, so the ID goes right after it at 0x1003. The value 0001
    // becomes bytes 00 01 with length 2.
    addHexFile("id.hex", 0x1000, {'S', 'N', '=', 0, 0});
    configure([&](HeadlessDialog& c) {
        pick(c, "R5F100LE");
        typeCustomId(c, "0001", "2", true, "SN=");
        ASSERT_TRUE(c.click(ui::IdOk));
    });
    EXPECT_TRUE(boxes().empty());
    const codedata::CustomIdFields f = customIdFields();
    EXPECT_EQ(f.length, 2u);
    EXPECT_EQ(f.address, 0x1003u);
    EXPECT_EQ(f.value[0], 0x00);
    EXPECT_EQ(f.value[1], 0x01);
    EXPECT_EQ(window->chip.customId.enabled, 1u);
}

TEST_F(ChipWindowTest, MissingMarkerIsReportedOnEveryRebuild) {
    // "S" "N" at the end of one block, "=" at the start of another one that
    // lies too far away to be joined: not found.
    addHexFile("a.hex", 0x1000, {0, 'S', 'N'});
    configure([&](HeadlessDialog& c) {
        pick(c, "R5F100LE");
        typeCustomId(c, "AA", "1", true, "SN=");
        ASSERT_TRUE(c.click(ui::IdOk));
    });
    const std::string message = "代码数据中找不到标识:“SN=”!!, 自定义ID将设置失败!!";
    EXPECT_EQ(boxes(), Names{message});
    EXPECT_EQ(customIdFields().length, 0u);

    addHexFile("b.hex", 0x2000, {'='});
    // Loading b.hex rebuilds the image and reports again, and an explicit rebuild reports a third
    // time.
    EXPECT_EQ(boxes(), (Names{message, message}));
    rebuildCodeImage(*window);
    EXPECT_EQ(boxes(), (Names{message, message, message}));
    EXPECT_EQ(customIdFields().length, 0u);
}

TEST_F(ChipWindowTest, UseFlagOffGivesLengthZeroWhateverWasSaved) {
    // Manual placement: the value 01020304 gives four bytes at address 0x100.
    addHexFile("a.hex", 0x0000, {1, 2, 3});
    configure([&](HeadlessDialog& c) {
        pick(c, "R5F100LE");
        typeCustomId(c, "01020304", "4", false, "100");
        ASSERT_TRUE(c.click(ui::IdOk));
    });
    EXPECT_EQ(customIdFields().length, 4u);
    EXPECT_EQ(customIdFields().address, 0x100u);

    // As after a restart: the settings are off, the saved block still holds
    // the length; the next image clears it.
    const std::vector<uint8_t> saved = *window->chip.paramBlock;
    window->chip.customId = {};
    // Restoring rebuilds the image with the cleared settings, so the length saved in the block
    // drops to 0.
    ASSERT_TRUE(restoreSavedModel(*window, saved));
    EXPECT_EQ(customIdFields().length, 0u);

    // The flag turned off in the dialog does the same.
    configure([&](HeadlessDialog& c) {
        ASSERT_TRUE(c.selectItem(chipdb::kPageTabs, chipdb::kTabCustomId));
        HeadlessDialog& page = *backend.findDialog(codedata::kCustomIdPage);
        // The cleared settings show as an unchecked use flag, and OK with it unchecked gives
        // length 0 again.
        EXPECT_FALSE(page.isChecked(codedata::kIdUseCheck));
        ASSERT_TRUE(c.click(ui::IdOk));
    });
    EXPECT_EQ(customIdFields().length, 0u);
}

TEST_F(ChipWindowTest, OkTimeCustomIdFailureTurnsItOff) {
    configure([&](HeadlessDialog& c) {
        pick(c, "R5F100LE");
        // Manual placement with an empty address fails at OK. A box is shown and the custom ID is
        // switched off, but the model is still taken.
        typeCustomId(c, "0001", "2", false, "");
        ASSERT_TRUE(c.click(ui::IdOk));
    });
    EXPECT_EQ(boxes(), Names{"初始地址未设置，自定义ID将设置失败!!"});
    EXPECT_EQ(main().text(kModelStatic), "R5F100LE") << "the dialog still closed with OK";
    EXPECT_EQ(window->chip.customId.enabled, 0u);
    EXPECT_EQ(customIdFields().length, 0u);
}

TEST_F(ChipWindowTest, SavedModelAtStartup) {
    configure([&](HeadlessDialog& c) {
        pick(c, "R5F10268");
        ASSERT_TRUE(c.click(ui::IdOk));
    });
    const std::vector<uint8_t> block = *window->chip.paramBlock;

    // A fresh window finds the model the block names.
    window.reset();
    dialog = backend.createDialog(mainWindowTemplate(), nullptr);
    MainWindowContext context;
    context.dataDir = data.path();
    context.backend = &backend;
    window = std::make_unique<MainWindow>(*dialog, loop, context);
    main().setVisible(true);
    ASSERT_TRUE(window->initDialog());
    // A fresh window shows no model until a block is restored.
    EXPECT_EQ(main().text(kModelStatic), "");
    ASSERT_TRUE(restoreSavedModel(*window, block));
    EXPECT_EQ(main().text(kModelStatic), "R5F10268");
    EXPECT_EQ(window->chip.current, model("R5F10268"));
    EXPECT_TRUE(window->chipSelected);

    // A block naming a model the database lacks is dropped.
    std::vector<uint8_t> unknown = block;
    // Twelve bytes covers the eleven characters plus their terminating zero.
    std::memcpy(unknown.data() + param::kChipAt + param::ChipModelName, "NOSUCHMODEL", 12);
    // The chip state is reset so the failed restore starts from empty.
    window->chip = ChipState{};
    window->chipSelected = false;
    EXPECT_FALSE(restoreSavedModel(*window, unknown));
    // A failed restore leaves no parameter block; a three-byte block is refused as well.
    EXPECT_FALSE(window->chip.paramBlock);
    EXPECT_FALSE(restoreSavedModel(*window, {1, 2, 3}));
}

}  // namespace
}  // namespace bx::app
