// bx.dats through the main window: saved when the chip configuration closes
// with OK and when the window closes, restored at the next start-up (limit
// controls, parameter block, model); a damaged file is set aside.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/main_window_ids.h"
#include "codedata/dats_record.h"
#include "download_rig.h"
#include "platform/atomic_file.h"

namespace bx::app::test {
namespace {

// A window that was closed after `setup`, and the next start-up on its bx.dats.
struct Restart {
    // The first rig writes bx.dats when closed, and its bytes are copied into the second rig's
    // data directory before the second opens.
    DownloadRig first{false}, second{false};

    void run(const std::function<void(DownloadRig&)>& setup,
             const std::function<void(DownloadRig&)>& beforeSecond = {}) {
        first.open();
        setup(first);
        ASSERT_TRUE(first.dialog().closeBox());
        ASSERT_TRUE(first.dialog().isClosed());
        std::string dats;
        ASSERT_EQ(readFile(first.data.file("bx.dats"), dats), FileOk);
        ASSERT_EQ(writeFileAtomic(second.data.file("bx.dats"), dats), FileOk);
        // The hook lets a test change the second rig's files before it starts.
        if (beforeSecond) beforeSecond(second);
        second.open();
    }
};

TEST(DatsWindow, TheLimitBlockAndModelComeBackAtTheNextStart) {
    Restart r;
    std::vector<uint8_t> block;
    r.run([&](DownloadRig& rig) {
        rig.chooseModel("R5F100LE");
        // The block is copied right after the model is chosen so the restored block can be
        // compared byte for byte.
        block = *rig.window().chip.paramBlock;
        rig.dialog().setChecked(kLimitCheck, true);
        rig.dialog().setText(kLimitEdit, "250");
    });
    ui::HeadlessDialog& d = r.second.dialog();
    MainWindow& w = r.second.window();
    EXPECT_TRUE(d.isChecked(kLimitCheck));
    EXPECT_EQ(d.text(kLimitEdit), "250");
    EXPECT_TRUE(d.isEnabled(kLimitEdit));
    EXPECT_EQ(d.text(kModelStatic), "R5F100LE");
    ASSERT_TRUE(w.chip.current);
    EXPECT_STREQ(w.chip.current->modelName, "R5F100LE");
    EXPECT_TRUE(w.chipSelected);
    ASSERT_TRUE(w.chip.paramBlock);
    EXPECT_EQ(*w.chip.paramBlock, block);
    EXPECT_TRUE(w.codeFiles.chip) << "the combined image is made for the restored model";
    EXPECT_TRUE(r.second.boxTexts().empty());
}

// With the box unchecked and no model chosen, the restart leaves the limit edit empty and disabled
// and no model shown.
TEST(DatsWindow, AnUncheckedEmptyLimitComesBackUncheckedAndEmpty) {
    Restart r;
    r.run([&](DownloadRig& rig) {
        rig.dialog().setChecked(kLimitCheck, false);
        rig.dialog().setText(kLimitEdit, "");
    });
    ui::HeadlessDialog& d = r.second.dialog();
    EXPECT_FALSE(d.isChecked(kLimitCheck));
    EXPECT_EQ(d.text(kLimitEdit), "");
    EXPECT_FALSE(d.isEnabled(kLimitEdit));
    EXPECT_EQ(d.text(kModelStatic), "");
    EXPECT_FALSE(r.second.window().chipSelected);
}

TEST(DatsWindow, OkInTheChipConfigurationSavesAtOnce) {
    DownloadRig rig(false);
    rig.open();
    EXPECT_FALSE(std::filesystem::exists(rig.data.file("bx.dats")));
    // The file is written when the model is chosen, before any close, with the default checked
    // limit of 100.
    rig.chooseModel("UPD78F0500");
    codedata::DatsRecord saved;
    ASSERT_EQ(codedata::loadDats(&saved, rig.data.file("bx.dats")), codedata::DatsOk);
    EXPECT_TRUE(saved.limitChecked);
    EXPECT_EQ(saved.limit, 100u);
    EXPECT_EQ(saved.paramBlock, *rig.window().chip.paramBlock);
}

TEST(DatsWindow, AModelNoLongerInTheDatabaseKeepsOnlyTheLimit) {
    Restart r;
    r.run(
        [&](DownloadRig& rig) {
            rig.chooseModel("R5F100LE");
            rig.dialog().setText(kLimitEdit, "7");
        },
        [](DownloadRig& next) {
            // An empty chip database means the saved model cannot be found at start-up, so only
            // the limit is restored.
            ASSERT_EQ(writeFileAtomic(next.data.file("bxchip.cps"), ""), FileOk);
        });
    EXPECT_EQ(r.second.dialog().text(kLimitEdit), "7");
    EXPECT_EQ(r.second.dialog().text(kModelStatic), "");
    EXPECT_FALSE(r.second.window().chipSelected);
    EXPECT_FALSE(r.second.window().chip.paramBlock);
}

TEST(DatsWindow, ADamagedFileIsIgnoredAndSetAside) {
    DownloadRig rig(false);
    const std::string garbage = "not a project file";
    ASSERT_EQ(writeFileAtomic(rig.data.file("bx.dats"), garbage), FileOk);
    rig.open();
    ui::HeadlessDialog& d = rig.dialog();
    // A damaged file gives the defaults, a checked limit of 100, with no message. Its bytes are
    // kept under bx.dats.bad.
    EXPECT_TRUE(d.isChecked(kLimitCheck));
    EXPECT_EQ(d.text(kLimitEdit), "100");
    EXPECT_EQ(d.text(kModelStatic), "");
    EXPECT_TRUE(rig.boxTexts().empty());
    EXPECT_FALSE(std::filesystem::exists(rig.data.file("bx.dats")));
    std::string kept;
    ASSERT_EQ(readFile(rig.data.file("bx.dats.bad"), kept), FileOk);
    EXPECT_EQ(kept, garbage);
    // The next save writes a good file beside the set-aside one.
    ASSERT_TRUE(d.closeBox());
    codedata::DatsRecord saved;
    EXPECT_EQ(codedata::loadDats(&saved, rig.data.file("bx.dats")), codedata::DatsOk);
}

TEST(DatsWindow, ASaveThatFailsIsLogged) {
    DownloadRig rig(false);
    rig.open();
    // A directory where the file should be: the new file cannot replace it.
    std::filesystem::create_directory(rig.data.file("bx.dats"));
    rig.chooseModel("R5F100LE");
    // The failure is reported only as the last log line, and the directory is left in place.
    EXPECT_EQ(logLines(rig.dialog()).back(), "@255000000保存bx.dats失败!!");
    EXPECT_TRUE(std::filesystem::is_directory(rig.data.file("bx.dats")));
}

}  // namespace
}  // namespace bx::app::test
