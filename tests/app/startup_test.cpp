/*
 * Drives runBraxo from start to finish on the headless backend and loop. It uses a temporary data
 * directory for bx.ini and braxo.log, a temporary lock directory for the single-instance check and
 * a fixed clock. Each test writes or withholds the settings file and registers a script for the
 * main dialog with backend.onModal; the script runs while that dialog is modal, inspects it, pumps
 * the loop and closes it. After runBraxo returns, the test checks the result code, the message
 * boxes the backend recorded, the presence timer and the log file. Bad settings or a failed
 * Parlink load end start-up before the dialog script runs and before braxo.log exists.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "app/version.h"
#include "platform/atomic_file.h"
#include "platform/headless_loop.h"
#include "platform/single_instance.h"
#include "temp_dir.h"
#include "ui/headless/headless_backend.h"

namespace bx::app {
namespace {

// Settings that start-up accepts: a START line, bracketed key values and one SERIES_NAME entry,
// all CRLF-terminated. The first test expects exactly one family table entry from them.
const char kGoodIni[] =
    "START\r\n"
    "REMOSTEADDRESS=[192.168.3.9]\r\n"
    "CUSTOMERNAME=[装配线]\r\n"
    "SERIES_NAME(\"Dorwin.dll\",32,\"UPD78F05\",\"78K0\",\"\",0)\r\n";

// Each test gets fresh temporary directories. programDir starts at the FAKE_PARLINK_FULL_DIR build
// constant, and a fixed clock lets captions and log stamps be compared as literal strings.
struct StartupFixture : ::testing::Test {
    StartupFixture() {
        options.programDir = FAKE_PARLINK_FULL_DIR;
        options.dataDir = data.path();
        options.instanceDir = locks.path();
        // Every timestamp below comes from this fixed time.
        options.now = [] { return LocalTime{2024, 6, 1, 9, 30, 15}; };
    }
    void writeIni(std::string_view text) {
        // An ASSERT failure here only returns from this helper; the calling test carries on.
        ASSERT_EQ(writeFileAtomic(data.file("bx.ini"), text), FileOk);
    }
    std::string logFile() const {
        std::string out;
        // The readFile status is not checked; a test that needs the file to exist checks that
        // separately.
        readFile(data.file("braxo.log"), out);
        return out;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : backend.messageBoxes()) out.push_back(b.text);
        return out;
    }

    // `empty` is never written to; it serves as a program directory with nothing in it.
    test::TempDir data, locks, empty;
    HeadlessLoop loop;
    ui::HeadlessBackend backend;
    StartupOptions options;
};

TEST_F(StartupFixture, FirstShowingOfTheMainWindow) {
    writeIni(kGoodIni);
    bool checked = false, shown = false;
    // The test expects this callback to have run by the time the script has pumped the loop once.
    options.onShown = [&](MainWindow& w) { shown = w.familyTable.entries.size() == 1; };
    backend.onModal(kMainDialog, [&](ui::HeadlessDialog& d) {
        checked = true;
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.caption(), "BRAXO V2.0.0.1");
        EXPECT_EQ(d.text(kLogEdit), "[2024/06/01 09:30:15] BRAXO Sofware V2.0.0.1\r\n");
        EXPECT_EQ(d.text(kModeStatic), "离线下载");
        // Colour packed as R | G<<8 | B<<16, here red 209, green 20 and blue 153.
        EXPECT_EQ(d.textColour(kModeStatic), 209u | 20u << 8 | 153u << 16);
        EXPECT_EQ(d.text(kInfoStatic), "");
        EXPECT_EQ(d.text(kStatusStatic), "链接编程器");
        // The send group, edit and button exist but are hidden at first showing.
        for (int id : {kSendGroup, kSendEdit, kSendButton}) EXPECT_FALSE(d.isShown(id)) << id;
        EXPECT_TRUE(d.isChecked(kLimitCheck));
        EXPECT_EQ(d.text(kLimitEdit), "100");
        EXPECT_TRUE(d.isChecked(kFillCheck));
        EXPECT_EQ(d.text(kFillEdit), "FF");
        // Both fill controls start checked and filled in but disabled.
        EXPECT_FALSE(d.isEnabled(kFillCheck));
        EXPECT_FALSE(d.isEnabled(kFillEdit));

        const auto columns = d.columns(kCodeFileList);
        ASSERT_EQ(columns.size(), 2u);
        EXPECT_EQ(columns[0].title, "文件名");
        EXPECT_EQ(columns[0].width, 530);
        EXPECT_EQ(columns[1].title, "数据大小");
        EXPECT_EQ(columns[1].width, 180);

        std::vector<int> order;
        for (const auto& b : d.toolButtons(kToolbar)) order.push_back(b.command);
        // The order must match entry for entry, including the zero entries between the command
        // groups.
        EXPECT_EQ(order, (std::vector<int>{32779, 32771, 0, 32772, 32781, 32782, 32773, 0, 32780, 0,
                                           32774}));
        EXPECT_EQ(d.toolTip(kToolbar, kCmdConnect), "连接编程器");
        EXPECT_EQ(d.toolTip(kToolbar, kCmdAbout), "关于");
        // Blank check and erase start hidden, download and firmware update start indeterminate,
        // and connect starts enabled.
        EXPECT_EQ(d.toolState(kToolbar, kCmdBlankCheck), ui::ToolState::Hidden);
        EXPECT_EQ(d.toolState(kToolbar, kCmdErase), ui::ToolState::Hidden);
        EXPECT_EQ(d.toolState(kToolbar, kCmdDownload), ui::ToolState::Indeterminate);
        EXPECT_EQ(d.toolState(kToolbar, kCmdFirmwareUpdate), ui::ToolState::Indeterminate);
        EXPECT_EQ(d.toolState(kToolbar, kCmdConnect), ui::ToolState::Enabled);
        // The presence timer already runs while the dialog is modal; the end of the test checks
        // that it is stopped after runBraxo returns.
        EXPECT_TRUE(loop.timerActive(kTimerPresence));

        loop.pump();
        EXPECT_TRUE(shown);

        // Escape and Return leave the window open; unchecking 1010 disables 1011.
        EXPECT_TRUE(d.key(true, ui::KeyEscape));
        EXPECT_TRUE(d.key(true, ui::KeyReturn));
        EXPECT_FALSE(d.isClosed());
        ASSERT_TRUE(d.click(kLimitCheck));
        EXPECT_FALSE(d.isEnabled(kLimitEdit));

        // The close box ends the modal dialog, and runBraxo can then return StartupDone.
        EXPECT_TRUE(d.closeBox());
    });
    EXPECT_EQ(runBraxo(backend, loop, options), StartupDone);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_FALSE(loop.timerActive(kTimerPresence));
    // The log opens with two CRLFs and then the banner with the build date and time. It ends with
    // the exit line, which carries only the time and no trailing newline.
    EXPECT_EQ(logFile(), "\r\n\r\n[2024/06/01 09:30:15] BRAXO Sofware V2.0.0.1   Build: " +
                             std::string(buildDate()) + " " + buildTime() +
                             "\r\n[09:30:15] BRAXO 退出!!");
}

TEST_F(StartupFixture, BadSettingsStopStartUp) {
    // Without a leading START, the file counts as bad settings.
    writeIni("SERIES_NAME(\"Dorwin.dll\",32,\"UPD78F05\",\"78K0\",\"\",0)\r\n");  // no START
    bool scriptRan = false;
    backend.onModal(kMainDialog, [&](ui::HeadlessDialog&) { scriptRan = true; });
    EXPECT_EQ(runBraxo(backend, loop, options), StartupBadSettings);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"程序初始化失败!!请检查bx.ini文件!!"});
    EXPECT_FALSE(scriptRan);
    EXPECT_FALSE(loop.timerActive(kTimerPresence));
    // Bad settings stop start-up before braxo.log is created.
    EXPECT_FALSE(std::filesystem::exists(data.file("braxo.log")));
}

TEST_F(StartupFixture, MissingSettingsFileStopsStartUp) {
    // A missing bx.ini gets the same result code and the same single message box as a malformed
    // one.
    EXPECT_EQ(runBraxo(backend, loop, options), StartupBadSettings);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"程序初始化失败!!请检查bx.ini文件!!"});
}

TEST_F(StartupFixture, MissingParlinkEndsBeforeTheWindow) {
    writeIni(kGoodIni);
    // Both an empty directory and FAKE_PARLINK_PARTIAL_DIR must fail the Parlink load in the same
    // way.
    for (const char* dir : {empty.path().c_str(), FAKE_PARLINK_PARTIAL_DIR}) {
        // Records are cleared on each pass so that boxTexts sees only this run's boxes.
        backend.clearRecords();
        options.programDir = dir;
        bool scriptRan = false;
        backend.onModal(kMainDialog, [&](ui::HeadlessDialog&) { scriptRan = true; });
        EXPECT_EQ(runBraxo(backend, loop, options), StartupNoParlink) << dir;
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"加载Parlink.dll失败!!"}) << dir;
        EXPECT_FALSE(scriptRan) << dir;
    }
    EXPECT_FALSE(std::filesystem::exists(data.file("braxo.log")));
}

TEST_F(StartupFixture, SecondStartRaisesTheRunningWindowAndEnds) {
    writeIni(kGoodIni);
    int second = -1;
    size_t secondBoxes = 99;
    bool secondCreatedWindow = true;
    backend.onModal(kMainDialog, [&](ui::HeadlessDialog& d) {
        // The second start runs on its own thread with its own loop and backend but the same
        // options, so it uses the same lock directory.
        std::thread start([&] {
            HeadlessLoop otherLoop;
            ui::HeadlessBackend otherBackend;
            second = runBraxo(otherBackend, otherLoop, options);
            secondBoxes = otherBackend.messageBoxes().size();
            secondCreatedWindow = otherBackend.findDialog(kMainDialog) != nullptr;
        });
        // The first loop keeps running while the test waits for the second start to raise this
        // dialog exactly once; 10000 is runUntil's limit.
        EXPECT_TRUE(loop.runUntil([&] { return d.raisedCount() == 1; }, 10000));
        // The thread is joined before closing, so its results are set before the checks that
        // follow runBraxo.
        start.join();
        EXPECT_TRUE(d.closeBox());
    });
    EXPECT_EQ(runBraxo(backend, loop, options), StartupDone);
    EXPECT_EQ(second, StartupOtherInstance);
    // The second instance must end silently, with no message box and no main dialog of its own.
    EXPECT_EQ(secondBoxes, 0u);
    EXPECT_FALSE(secondCreatedWindow);
}

TEST_F(StartupFixture, ClosingWhileBusyKeepsTheWindow) {
    writeIni(kGoodIni);
    MainWindow* window = nullptr;
    options.onShown = [&](MainWindow& w) { window = &w; };
    backend.onModal(kMainDialog, [&](ui::HeadlessDialog& d) {
        loop.pump();
        ASSERT_TRUE(window);
        // Setting busy directly stands in for an operation in progress. The close is refused and a
        // wait line is appended to the log edit.
        window->busy = true;
        EXPECT_FALSE(d.closeBox());
        EXPECT_TRUE(d.text(kLogEdit).ends_with("[09:30:15] 等待操作完成!!"));
        window->busy = false;
        // Once busy is cleared, the same close goes through.
        EXPECT_TRUE(d.closeBox());
    });
    EXPECT_EQ(runBraxo(backend, loop, options), StartupDone);
}

}  // namespace
}  // namespace bx::app
