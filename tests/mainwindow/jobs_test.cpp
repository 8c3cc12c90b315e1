// Transfer jobs on the connected programmer: the busy rule while one runs,
// and the job messages driving the progress bar, the log and the busy flag.
#include <gtest/gtest.h>

#include "app/main_window_control.h"
#include "app/main_window_ids.h"
#include "link/frames.h"
#include "link/job_messages.h"
#include "window_rig.h"

namespace bx::app::test {
namespace {

// Each entry the window appends to the log starts with a line break and this bracketed stamp, and
// the stamp is the same for every entry, so an expected log is built as kStamp plus each message
// in order.
const std::string kStamp = "\r\n[09:30:15] ";

// Connected to one programmer, with a chip and a code file: ready to download.
struct ReadyRig : WindowRig {
    // Attaches one simulated programmer, opens the window and connects. It then sets the chip and
    // code-file count and calls refreshState so the toolbar and status follow them; otherwise
    // download would stay greyed. The final newLog() drops the startup and connect lines, so a
    // test's first newLog() holds only what it caused.
    ReadyRig() {
        attach(programmers(1));
        open();
        pressConnect();
        window().chipSelected = true;
        window().codeFileCount = 1;
        window().refreshState();
        newLog();
    }
};

// A job that fails the same way every time: the programmer goes off line
// after 3000 of 5000 bytes.
sim::Faults dropsMidway() {
    // The drop at 3000 bytes makes every run end with the same error lines, and the last progress
    // the window sees is 2048, below the drop point.
    sim::Faults f;
    f.disconnectAfterBytes = 3000;
    return f;
}

// rig is declared before w and d, so it is built first; both refer into it.
struct Connected : ::testing::Test {
    ReadyRig rig;
    MainWindow& w = rig.window();
    ui::HeadlessDialog& d = rig.dialog();
};

TEST_F(Connected, WhileAJobRunsConnectAndCloseAreRefused) {
    // Kept so that later checks can show that the refused connect press neither reset nor replaced
    // the port.
    const link::UsbPort* port = w.port.get();
    rig.simulator.setFaults(0, dropsMidway());
    ASSERT_TRUE(startPortJob(w, std::vector<uint8_t>(5000, 0x5A), link::JobDownload));
    EXPECT_TRUE(w.busy);
    EXPECT_EQ(d.toolState(kToolbar, kCmdDownload), ui::ToolState::Indeterminate);
    EXPECT_EQ(d.toolState(kToolbar, kCmdFirmwareUpdate), ui::ToolState::Indeterminate);
    // A second job is not started beside it.
    EXPECT_FALSE(startPortJob(w, std::vector<uint8_t>(10, 1), link::JobDownload));

    // The worker waits for the window: nothing of the job was handled yet.
    rig.pressConnect();
    // Only the wait message appears: runUntil has not pumped the loop yet, so no job message has
    // been handled.
    EXPECT_EQ(rig.newLog(), kStamp + "等待操作完成!!");
    EXPECT_EQ(w.port.get(), port);
    EXPECT_TRUE(rig.boxTexts().empty());

    // Escape is consumed but does nothing, and closeBox() returns false while busy, logging the
    // same wait message.
    EXPECT_TRUE(d.key(true, ui::KeyEscape));
    EXPECT_FALSE(d.isClosed());
    EXPECT_FALSE(d.closeBox());
    EXPECT_EQ(rig.newLog(), kStamp + "等待操作完成!!");
    EXPECT_TRUE(d.isVisible());

    // Job messages are handled only here, pumped until busy clears or 30000 ms pass.
    ASSERT_TRUE(rig.loop.runUntil([&] { return !w.busy; }, 30000));
    EXPECT_EQ(rig.newLog(),
              kStamp + "开始下载..." + kStamp + "数据传输错误!!!" + kStamp + "下载失败!! ");
    // The range comes from the job's total. The bar keeps the last progress (2048) after the
    // failure instead of being reset.
    EXPECT_EQ(d.rangeLow(kProgressBar), 0);
    EXPECT_EQ(d.rangeHigh(kProgressBar), 5000);
    EXPECT_EQ(d.position(kProgressBar), 2048);
    EXPECT_EQ(d.toolState(kToolbar, kCmdDownload), ui::ToolState::Enabled);
    EXPECT_EQ(d.toolState(kToolbar, kCmdFirmwareUpdate), ui::ToolState::Enabled);

    // Idle again: the window closes.
    EXPECT_TRUE(d.closeBox());
    EXPECT_EQ(rig.newLog(), kStamp + "BRAXO 退出!!");
}

// The fixture is not rebuilt between the two passes, so the second starts from the window left
// idle by the first job.
TEST_F(Connected, AnOperatorSeesTheRunningOperationAndAnEmptyBarAtTheStart) {
    for (bool operatorView : {false, true}) {
        rig.backend.setOperatorView(operatorView);
        // Where the last job stopped.
        d.setRange(kProgressBar, 0, 5000);
        d.setPosition(kProgressBar, 3000);
        rig.simulator.setFaults(0, dropsMidway());
        ASSERT_TRUE(startPortJob(w, std::vector<uint8_t>(5000, 0x5A), link::JobDownload));
        EXPECT_EQ(d.position(kProgressBar), 0) << operatorView;
        // Scripted runs keep the state rule's text.
        EXPECT_EQ(d.text(kStatusStatic), operatorView ? "正在下载..." : "就绪") << operatorView;
        ASSERT_TRUE(rig.loop.runUntil([&] { return !w.busy; }, 30000));
        EXPECT_EQ(d.text(kStatusStatic), "就绪") << operatorView;
    }
}

// Download and project-net jobs share one text, the firmware file and hex jobs share another, and
// any other code such as 0 gets the generic text.
TEST(Jobs, TheStatusNamesEachKindOfJob) {
    struct Case {
        uint32_t job;
        const char* text;
    } cases[] = {
        {link::JobDownload, "正在下载..."},
        {link::JobSendProjectNet, "正在下载..."},
        {link::JobFirmwareFile, "正在升级固件..."},
        {link::JobFirmwareHex, "正在升级固件..."},
        {0, "正在操作..."},
    };
    for (const Case& c : cases) EXPECT_EQ(jobStatusText(c.job), c.text) << c.job;
}

// No programmer is attached, so there is no port: the job is refused and busy stays false.
TEST(Jobs, NoJobWithoutAProgrammer) {
    WindowRig rig;
    rig.open();
    EXPECT_FALSE(startPortJob(rig.window(), std::vector<uint8_t>(10, 1), link::JobDownload));
    EXPECT_FALSE(rig.window().busy);
}

// Calls the job message handler directly, without a worker. busy is set by hand and refreshState
// greys the toolbar, as a running job would. Each check follows its send at once, so send returns
// after the handler has run.
TEST_F(Connected, JobMessagesDriveTheProgressBarLogAndBusyFlag) {
    w.busy = true;
    w.refreshState();
    auto send = [&](uintptr_t kind, intptr_t value) { rig.loop.send(MsgJob, kind, value); };
    // The pointer to a string literal travels as the value; the literal outlives the call.
    auto text = [](const char* t) { return reinterpret_cast<intptr_t>(t); };

    send(link::JobMsgTotal, 5000);
    EXPECT_EQ(d.rangeHigh(kProgressBar), 5000);
    EXPECT_EQ(d.position(kProgressBar), 0);
    send(link::JobMsgProgress, 2048);
    EXPECT_EQ(d.position(kProgressBar), 2048);
    // A null text pointer is ignored and nothing is logged.
    send(link::JobMsgText, 0);
    EXPECT_EQ(rig.newLog(), "");
    // The leading '@' and its digits do not reach the log, a space is appended, and the run
    // written for it is checked for colour and bold.
    send(link::JobMsgText, text("@000255000下载成功!!"));
    EXPECT_EQ(rig.newLog(), kStamp + "下载成功!! ");
    const auto& runs = d.richRuns(kLogEdit);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().colour, 0x00FF00u);
    EXPECT_TRUE(runs.back().bold);
    // Succeeded and Failed alone change nothing visible: busy stays set, nothing is logged and
    // download stays greyed. Only Ended clears them.
    send(link::JobMsgSucceeded, 0);
    send(link::JobMsgFailed, 0);
    EXPECT_TRUE(w.busy);
    EXPECT_EQ(rig.newLog(), "");
    EXPECT_EQ(d.toolState(kToolbar, kCmdDownload), ui::ToolState::Indeterminate);

    send(link::JobMsgEnded, 0);
    EXPECT_FALSE(w.busy);
    EXPECT_EQ(d.toolState(kToolbar, kCmdDownload), ui::ToolState::Enabled);
    EXPECT_EQ(d.text(kStatusStatic), "就绪");
}

// The hook sees every job message first, and returning true keeps it from the window. Total is
// taken, so the range never becomes 700. Text returns false, so it is still logged.
TEST_F(Connected, TheRemoteSessionMayTakeJobMessages) {
    std::vector<uintptr_t> taken;
    w.hooks.jobMessage = [&](uintptr_t kind, intptr_t) {
        taken.push_back(kind);
        return kind != link::JobMsgText;  // texts still reach the local log
    };
    rig.loop.send(MsgJob, link::JobMsgTotal, 700);
    rig.loop.send(MsgJob, link::JobMsgText, reinterpret_cast<intptr_t>("远程"));
    EXPECT_EQ(taken, (std::vector<uintptr_t>{link::JobMsgTotal, link::JobMsgText}));
    EXPECT_NE(d.rangeHigh(kProgressBar), 700);
    EXPECT_EQ(rig.newLog(), kStamp + "远程");
}

// The programmer leaves the bus for 600 s. A 3000 ms advance gives the presence check time to run.
// While busy, the port is kept and nothing is logged; once idle, the next 3000 ms drops the port
// and logs the disconnect.
TEST_F(Connected, ThePresenceWatchLeavesTheProgrammerAloneWhileBusy) {
    w.busy = true;
    rig.simulator.leaveBus(0, 600000);
    rig.loop.advance(3000);
    EXPECT_TRUE(w.port);
    EXPECT_EQ(rig.newLog(), "");
    w.busy = false;
    rig.loop.advance(3000);
    EXPECT_FALSE(w.port);
    EXPECT_EQ(rig.newLog(), kStamp + "编程器断开连接!!");
}

}  // namespace
}  // namespace bx::app::test
