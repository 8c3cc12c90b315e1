// The firmware update in the main window (toolbar 32780) against simulated
// programmers behind the real libParlink.so. The window's timers run on the
// virtual clock; the simulated programmers leave and rejoin the bus in real
// time, so before each virtual second the rig lets their moves and a running
// job finish.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/main_window_download.h"
#include "app/main_window_ids.h"
#include "app/main_window_update.h"
#include "app/programmer_select_dialog.h"
#include "download_rig.h"
#include "firmware/firmware_file.h"
#include "firmware/firmware_package.h"
#include "link/device_id.h"
#include "link/frames.h"
#include "link/jobs.h"
#include "test_files.h"

namespace bx::app::test {
namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kNewVersion = 0x2203;  // V2.2.0.3
constexpr uint32_t kAwayMs = 150;         // real time off the bus at each restart

const Lines kCompleted = {"固件数据解析...", "固件升级初始化...", "开始更新...",   "校验...",
                          "校验正确!!",      "运行新固件...",     "固件升级完成!!"};
const Lines kNoReaction = {"编程器无反应!!", "固件升级失败!!"};

sim::ProgrammerConfig updating(uint32_t n, sim::UpdateEntry entry) {
    sim::ProgrammerConfig c;
    c.uniqueId = sim::defaultUniqueId(n);
    c.updateEntry = entry;
    c.awayMs = kAwayMs;
    c.newFirmwareVersion = kNewVersion;
    return c;
}

// One second of the window's clock, once the real-time world has settled:
// the job (if any) has ended and every programmer that is expected back is
// on the bus again.
struct UpdateRig : DownloadRig {
    UpdateRig(std::vector<sim::ProgrammerConfig> configs, int connectIndex = 0)
        : DownloadRig(false) {
        attach(configs);
        expectedBack.assign(configs.size(), true);
        open();
        if (configs.size() > 1)
            backend.onModal(kSelectDialog, [connectIndex](ui::HeadlessDialog& s) {
                ASSERT_TRUE(s.selectItem(kSelectList, connectIndex));
                ASSERT_TRUE(s.click(ui::IdOk));
            });
        pressConnect();
        EXPECT_TRUE(window().port);
        newLog();
    }

    // The firmware update button with the open-file dialog answering path.
    void update(const std::string& path) {
        backend.queueFileAnswer(path);
        ASSERT_TRUE(dialog().clickTool(kCmdFirmwareUpdate));
    }

    void settle() {
        loop.runUntil([] { return link::jobsRunning() == 0; }, 30000);
        loop.pump();
        using clock = std::chrono::steady_clock;
        const auto until = clock::now() + std::chrono::milliseconds(kAwayMs * 10 + 2000);
        for (;;) {
            bool moving = false;
            for (int i = 0; i < simulator.count(); ++i)
                moving = moving || (expectedBack[size_t(i)] && !simulator.onBus(i));
            if (!moving || clock::now() > until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Seconds of the window's clock until the update is over or `seconds`
    // passed; the virtual time at which each step was first seen is kept.
    void run(int seconds) {
        for (int s = 0; s < seconds && window().updateStep != 0; ++s) {
            settle();
            loop.advance(1000);
            const int step = window().updateStep;
            if (!stepSeenAt.count(step)) stepSeenAt[step] = loop.tickMs();
        }
        settle();
    }

    std::string firmwareHex(const std::vector<bx::test::HexRun>& runs) {
        const std::string path = data.file("fw.hex");
        EXPECT_TRUE(bx::test::writeText(path, bx::test::intelHex(runs)));
        return path;
    }
    std::string firmwareFile(const Bytes& image) {
        const std::string hex = firmwareHex({{firmware::kFirmwareStart, image}});
        const std::string path = data.file("fw.binbx");
        EXPECT_EQ(firmware::makeFirmwareFile(hex, path).code, firmware::FirmwareOk);
        return path;
    }

    // The image the n-th programmer last received in a firmware package, opened.
    Bytes receivedImage(int n) {
        const std::optional<sim::ReceivedTransfer> t = simulator.lastTransfer(n);
        if (!t) return {};
        uint8_t id[16];
        simulator.withCore(n, [&](sim::ProgrammerCore& core) { core.identity(id); });
        Bytes opened;
        EXPECT_EQ(firmware::openFirmwarePackage(id, t->data.data(), t->data.size(), opened),
                  firmware::PackageOk);
        return opened.size() > 16 ? Bytes(opened.begin() + 16, opened.end()) : Bytes();
    }

    std::vector<bool> expectedBack;
    std::map<int, uint64_t> stepSeenAt;
};

const Bytes kImage = bx::test::patternBytes(700, 7);

TEST(FirmwareUpdateWindow, DirectEntryGetsTheJobAtOnceAndComesBackWithItsNewVersion) {
    UpdateRig rig({updating(1, sim::UpdateEntry::Direct)});
    MainWindow& w = rig.window();
    const uint64_t start = rig.loop.tickMs();
    rig.update(rig.firmwareFile(kImage));
    EXPECT_EQ(rig.backend.fileDialogs().back().title, kFirmwareUpdateTitle);
    EXPECT_EQ(rig.backend.fileDialogs().back().filter, kFirmwareUpdateFilter);
    // The job was launched before any second passed; both buttons greyed.
    EXPECT_EQ(w.updateStep, 9);
    EXPECT_TRUE(w.busy);
    for (int command : {kCmdFirmwareUpdate, kCmdDownload})
        EXPECT_EQ(rig.dialog().toolState(kToolbar, command), ui::ToolState::Indeterminate);
    rig.run(30);
    EXPECT_EQ(w.updateStep, 0);
    EXPECT_LT(rig.loop.tickMs() - start, 30000u);
    const Lines lines = logLines(rig.dialog());
    EXPECT_TRUE(inOrder(lines, kCompleted)) << rig.logText();
    EXPECT_FALSE(inOrder(lines, {"编程器无反应!!"}));
    EXPECT_FALSE(rig.loop.timerActive(101));
    // Back as the current port with its new firmware version.
    ASSERT_TRUE(w.port);
    EXPECT_FALSE(w.busy);
    EXPECT_EQ(rig.dialog().text(kIdentEdit), rig.hexId(0));
    EXPECT_EQ(link::deviceVersion(w.connectedId.data()), kNewVersion);
    EXPECT_NE(rig.logText().find("固件版本:V2.2.0.3"), std::string::npos);
    EXPECT_EQ(rig.dialog().toolState(kToolbar, kCmdFirmwareUpdate), ui::ToolState::Enabled);
    // The programmer got the firmware file's image with its padding (0xFF).
    Bytes padded = kImage;
    padded.resize(704, 0xFF);
    EXPECT_EQ(rig.receivedImage(0), padded);
    EXPECT_EQ(rig.simulator.lastTransfer(0)->jobType, link::JobFirmwareFile);
    EXPECT_TRUE(rig.boxTexts().empty());
}

TEST(FirmwareUpdateWindow, RestartingProgrammerGetsThePackageSevenSecondsAfterLeaving) {
    UpdateRig rig({updating(1, sim::UpdateEntry::Restart)});
    MainWindow& w = rig.window();
    rig.chooseModel("UPD78F0500");
    rig.addFile(sampleFile("samples/app.hex"));  // ready to download, but for the update
    rig.update(rig.firmwareHex({{firmware::kFirmwareStart, kImage}}));
    EXPECT_EQ(w.updateStep, 1);
    EXPECT_TRUE(w.busy);
    EXPECT_TRUE(inOrder(logLines(rig.dialog()), {"固件数据解析...", "等待编程器进入固件升级..."}));
    // A second click while it waits, and a download attempt.
    firmwareUpdate(w);
    EXPECT_EQ(logLines(rig.dialog()).back(), "刚升级结束，请稍后...");
    offlineDownload(w);
    EXPECT_EQ(logLines(rig.dialog()).back(), "等待固件升级完成!!");
    rig.pressConnect();
    EXPECT_EQ(logLines(rig.dialog()).back(), "等待固件升级完成!!");

    rig.run(30);
    EXPECT_EQ(w.updateStep, 0);
    ASSERT_TRUE(rig.stepSeenAt.count(2) && rig.stepSeenAt.count(9));
    EXPECT_EQ(rig.stepSeenAt[9] - rig.stepSeenAt[2], 7000u);
    EXPECT_TRUE(inOrder(logLines(rig.dialog()), kCompleted)) << rig.logText();
    EXPECT_EQ(rig.receivedImage(0), kImage);  // a HEX file: no padding
    EXPECT_EQ(rig.simulator.lastTransfer(0)->jobType, link::JobFirmwareHex);
    ASSERT_TRUE(w.port);
    EXPECT_EQ(link::deviceVersion(w.port->deviceId), kNewVersion);
}

TEST(FirmwareUpdateWindow, TheUpdatedProgrammerIsFoundByIdWhereverItSitsInTheList) {
    // Programmer 2 of 3 is updated; the others stay attached throughout.
    for (int chosen : {0, 1, 2}) {
        std::vector<sim::ProgrammerConfig> configs;
        for (uint32_t n = 1; n <= 3; ++n) configs.push_back(updating(n, sim::UpdateEntry::Restart));
        UpdateRig rig(configs, chosen);
        MainWindow& w = rig.window();
        const std::string id = rig.hexId(chosen);
        rig.update(rig.firmwareFile(kImage));
        rig.run(30);
        EXPECT_TRUE(inOrder(logLines(rig.dialog()), kCompleted)) << chosen << rig.logText();
        ASSERT_TRUE(w.port) << chosen;
        EXPECT_EQ(link::formatDeviceId(w.port->deviceId), id);
        EXPECT_EQ(rig.dialog().text(kIdentEdit), id);
        for (int other = 0; other < 3; ++other) {
            if (other != chosen) {
                EXPECT_FALSE(rig.simulator.lastTransfer(other)) << other;
            }
        }
    }
}

TEST(FirmwareUpdateWindow, AProgrammerThatComesBackAsAnotherOrNotAtAllFailsTheUpdate) {
    struct Case {
        const char* name;
        sim::UpdateEntry entry;
        bool otherId;  // back with another id, else never back
    };
    const Case cases[] = {
        {"another id after update mode", sim::UpdateEntry::Restart, true},
        {"never back in update mode", sim::UpdateEntry::Restart, false},
        {"another id after the new firmware", sim::UpdateEntry::Direct, true},
        {"never back after the new firmware", sim::UpdateEntry::Direct, false},
    };
    for (const Case& c : cases) {
        sim::ProgrammerConfig config = updating(1, c.entry);
        if (c.otherId)
            config.rejoinId = sim::defaultUniqueId(77);
        else
            config.awayMs = sim::kAwayForever;
        UpdateRig rig({config});
        rig.expectedBack[0] = c.otherId;
        MainWindow& w = rig.window();
        rig.update(rig.firmwareFile(kImage));
        rig.run(40);
        const Lines lines = logLines(rig.dialog());
        EXPECT_TRUE(inOrder(lines, kNoReaction)) << c.name << rig.logText();
        EXPECT_FALSE(inOrder(lines, {"固件升级完成!!"})) << c.name;
        EXPECT_EQ(w.updateStep, 0) << c.name;
        EXPECT_FALSE(w.port) << c.name;
        EXPECT_FALSE(w.busy) << c.name;
        EXPECT_EQ(rig.dialog().text(kIdentEdit), "") << c.name;
        EXPECT_EQ(rig.dialog().toolState(kToolbar, kCmdFirmwareUpdate),
                  ui::ToolState::Indeterminate)
            << c.name;
        // Failing at the search ends timer 101 as well.
        EXPECT_FALSE(rig.loop.timerActive(101)) << c.name;
        // The window is free again: connect works.
        rig.pressConnect();
        EXPECT_FALSE(inOrder(logLines(rig.dialog()), {"等待固件升级完成!!"})) << c.name;
    }
}

TEST(FirmwareUpdateWindow, NoReactionToTheUpdateCommandSendsNothing) {
    sim::ProgrammerConfig config = updating(1, sim::UpdateEntry::Direct);
    config.faults.silentUpdateEntry = true;
    UpdateRig rig({config});
    MainWindow& w = rig.window();
    rig.update(rig.firmwareFile(kImage));
    const Lines lines = logLines(rig.dialog());
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"固件数据解析...", "编程器无反应!!", "固件升级失败!!"}));
    EXPECT_EQ(w.updateStep, 0);
    EXPECT_FALSE(w.busy);
    EXPECT_TRUE(w.port);  // still connected
    EXPECT_FALSE(rig.loop.timerActive(101));
    EXPECT_FALSE(rig.loop.timerActive(102));
    EXPECT_FALSE(rig.simulator.lastTransfer(0));
    EXPECT_EQ(rig.dialog().toolState(kToolbar, kCmdFirmwareUpdate), ui::ToolState::Enabled);
}

TEST(FirmwareUpdateWindow, FilesRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::vector<bx::test::HexRun> runs;  // empty: not a HEX file
        std::string fileName;
        Lines log;       // after "固件数据解析..."
        bool boxIsPath;  // box "加载<path>失败!!", else "数据错误!!\r\n固件升级失败!!"
    };
    const uint32_t s = firmware::kFirmwareStart;
    const Case cases[] = {
        {"two blocks", {{s, Bytes(64, 1)}, {s + 0x1000, Bytes(64, 2)}}, "two.hex", {}, false},
        {"not at 0x08006000",
         {{s + 0x100, Bytes(64, 1)}},
         "late.hex",
         {"数据错误!!", "固件升级失败!!"},
         false},
        {"too long", {{s, Bytes(0x1A001, 3)}}, "long.HEX", {"数据错误!!", "固件升级失败!!"}, false},
        {"not a HEX text", {}, "text.hex", {}, true},
        {"unknown extension", {{s, Bytes(64, 1)}}, "fw.bin", {}, true},
        {"damaged firmware file", {}, "bad.binbx", {"加载文件失败!!!"}, true},
    };
    UpdateRig rig({updating(1, sim::UpdateEntry::Direct)});
    MainWindow& w = rig.window();
    const int before = rig.messagesReceived(0);
    for (const Case& c : cases) {
        const std::string path = rig.data.file(c.fileName);
        if (!c.runs.empty())
            ASSERT_TRUE(bx::test::writeText(path, bx::test::intelHex(c.runs)));
        else
            ASSERT_TRUE(bx::test::writeText(path, "this is no firmware\r\n"));
        rig.backend.clearRecords();
        rig.newLog();
        rig.update(path);
        Lines expected = {"固件数据解析..."};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        const Lines lines = logLines(rig.dialog());
        EXPECT_EQ(Lines(lines.end() - long(std::min(lines.size(), expected.size())), lines.end()),
                  expected)
            << c.name;
        EXPECT_EQ(rig.boxTexts(),
                  Lines{c.boxIsPath ? "加载" + path + "失败!!" : "数据错误!!\r\n固件升级失败!!"})
            << c.name;
        EXPECT_EQ(w.updateStep, 0) << c.name;
        EXPECT_FALSE(w.busy) << c.name;
        EXPECT_EQ(rig.dialog().toolState(kToolbar, kCmdFirmwareUpdate), ui::ToolState::Enabled)
            << c.name;
    }
    EXPECT_EQ(rig.messagesReceived(0), before);  // not even command 19
    // Cancelling the file dialog does nothing at all.
    rig.newLog();
    rig.backend.queueFileCancel();
    ASSERT_TRUE(rig.dialog().clickTool(kCmdFirmwareUpdate));
    EXPECT_EQ(rig.newLog(), "");
}

TEST(FirmwareUpdateWindow, NoProgrammerConnected) {
    UpdateRig rig({updating(1, sim::UpdateEntry::Direct)});
    rig.pressConnect();  // disconnects
    ASSERT_FALSE(rig.window().port);
    rig.backend.clearRecords();
    firmwareUpdate(rig.window());
    EXPECT_EQ(rig.boxTexts(), Lines{"请先链接编程器!!"});
    EXPECT_TRUE(rig.backend.fileDialogs().empty());
}

TEST(FirmwareUpdateWindow, AFailedVerdictStillEndsWithTheThirtySecondLimit) {
    sim::ProgrammerConfig config = updating(1, sim::UpdateEntry::Direct);
    config.faults.wrongIdentity = true;  // the package does not open: verdict 198
    UpdateRig rig({config});
    MainWindow& w = rig.window();
    const uint64_t start = rig.loop.tickMs();
    rig.update(rig.firmwareFile(kImage));
    rig.settle();
    EXPECT_TRUE(inOrder(logLines(rig.dialog()), {"开始更新...", "校验...", "@255000000校验失败!!!",
                                                 "@255000000更新失败!!"}));
    // The programmer stays on the bus: the steps wait for it to leave until
    // the overall limit ends the update.
    rig.run(29);
    EXPECT_EQ(w.updateStep, 9);
    EXPECT_FALSE(inOrder(logLines(rig.dialog()), kNoReaction));
    // A click now (the job is over, the button usable again) only logs.
    rig.newLog();
    ASSERT_TRUE(rig.dialog().clickTool(kCmdFirmwareUpdate));
    EXPECT_EQ(logLines(rig.dialog()).back(), "刚升级结束，请稍后...");
    rig.run(5);
    EXPECT_EQ(w.updateStep, 0);
    EXPECT_EQ(rig.stepSeenAt[0] - start, 30000u);
    EXPECT_TRUE(inOrder(logLines(rig.dialog()), kNoReaction));
    EXPECT_FALSE(w.busy);
    EXPECT_TRUE(w.port);  // it never left
    EXPECT_FALSE(rig.loop.timerActive(102));
}

}  // namespace
}  // namespace bx::app::test
