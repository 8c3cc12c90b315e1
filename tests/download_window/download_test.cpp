// The offline download from the main window: a sample HEX file and a sample
// model sent to a simulated programmer, what the programmer received, and
// every refusal before anything is sent.
#include <gtest/gtest.h>

#include <cstring>

#include "app/main_window_control.h"
#include "app/main_window_download.h"
#include "app/main_window_ids.h"
#include "codedata/download_project.h"
#include "download_rig.h"
#include "platform/atomic_file.h"
#include "record_text.h"

namespace bx::app::test {
namespace {

using codedata::test::Bytes;
using Lines = std::vector<std::string>;

constexpr char kSampleModel[] = "R5F100LE";   // RL78/G13, served by Quenby
constexpr char kHcs12Model[] = "MC9S12C128";  // HCS12, served by Lusker

// Little-endian read: bytes {100, 0, 0, 0} give 100.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Ready to download: connected, the sample model chosen, app.hex added.
struct Ready : ::testing::Test {
    Ready() {
        rig.chooseModel(kSampleModel);
        rig.addFile(sampleFile("samples/app.hex"));
        // Drops the setup's log and records, so each test sees only its own messages and boxes.
        rig.newLog();
        rig.backend.clearRecords();
    }
    // Presses download where nothing may be sent: the box texts shown.
    Lines refused() {
        // Counts what programmer 0 received before the press, so the check afterwards shows the
        // refused press sent nothing.
        const int before = rig.messagesReceived(0);
        EXPECT_TRUE(d.clickTool(kCmdDownload));
        EXPECT_FALSE(w.busy);
        // Runs queued work once, so anything the press posted would have reached the simulator
        // before the count is read again.
        rig.loop.pump();
        EXPECT_EQ(rig.messagesReceived(0), before) << "nothing goes to the programmer";
        return rig.boxTexts();
    }

    DownloadRig rig;
    MainWindow& w = rig.window();
    ui::HeadlessDialog& d = rig.dialog();
};

TEST_F(Ready, TheProgrammerReceivesTheImageOptionsChipSectionAndLimit) {
    ASSERT_EQ(d.text(kStatusStatic), "就绪");
    d.setChecked(kLimitCheck, true);
    d.setText(kLimitEdit, "100");
    codedata::ComposedImage composed;
    // Composes the image the way the download will, to compare it with what the programmer
    // receives.
    ASSERT_EQ(composeCodeImage(w, &composed), codedata::ComposeOk);

    ASSERT_TRUE(d.clickTool(kCmdDownload));
    // The job waits for the window: busy, both buttons greyed.
    EXPECT_TRUE(w.busy);
    // While the job runs, both the download and firmware update tools show as indeterminate.
    EXPECT_EQ(d.toolState(kToolbar, kCmdDownload), ui::ToolState::Indeterminate);
    EXPECT_EQ(d.toolState(kToolbar, kCmdFirmwareUpdate), ui::ToolState::Indeterminate);
    ASSERT_TRUE(rig.loop.runUntil([&] { return !w.busy; }, 60000));

    const Lines lines = logLines(d);
    // The success line carries the green prefix @000255000.
    EXPECT_TRUE(inOrder(lines, {"数据加密处理...", "下载初始化...", "开始下载...", "校验...",
                                "校验正确!!", "@000255000下载成功!!"}))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(rig.boxTexts().empty());
    EXPECT_EQ(d.toolState(kToolbar, kCmdDownload), ui::ToolState::Enabled);
    EXPECT_EQ(d.toolState(kToolbar, kCmdFirmwareUpdate), ui::ToolState::Enabled);

    const std::optional<std::vector<uint8_t>> opened = rig.accepted();
    ASSERT_TRUE(opened);
    const codedata::ProjectContents c = rig.acceptedContents();
    EXPECT_EQ(c.limit, 100u);
    // fileCount is compared with the character '1', not the number one.
    EXPECT_EQ(c.fileCount, '1');
    EXPECT_EQ(c.fileNames, Lines{"app.hex"});
    EXPECT_EQ(c.loaderLength, 0u);

    // The image: the composed blocks, their bytes and checksum.
    EXPECT_EQ(c.checksum, composed.checksum);
    EXPECT_EQ(c.total, composed.image.total);
    ASSERT_EQ(c.blocks.size(), composed.image.blocks.size());
    // The image blocks lie back to back from imageOffset, in the composed order, each matching its
    // composed start, length and bytes.
    size_t at = c.imageOffset;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
        const codedata::DataBlock& b = composed.image.blocks[i];
        EXPECT_EQ(c.blocks[i].start, b.start);
        ASSERT_EQ(c.blocks[i].length, b.length());
        EXPECT_EQ(0, std::memcmp(opened->data() + at, b.bytes.data(), b.length())) << i;
        at += b.length();
    }
    // app.hex: bytes 0, 1, 2, ... from address 0.
    ASSERT_GE(c.total, 512u);
    EXPECT_EQ(c.blocks.front().start, 0u);
    EXPECT_EQ(
        Bytes(opened->begin() + long(c.imageOffset), opened->begin() + long(c.imageOffset) + 512),
        codedata::test::counting(0, 512));

    // Options and chip section: the window's block, the limit at offset 12.
    const std::vector<uint8_t>& block = *w.chip.paramBlock;
    codedata::ParamSections s;
    ASSERT_EQ(codedata::findParamSections(block, &s), codedata::ProjectOk);
    ASSERT_EQ(c.optionsLength, s.optionsLength);
    std::vector<uint8_t> options(block.begin() + long(s.optionsOffset),
                                 block.begin() + long(s.optionsOffset + s.optionsLength));
    // The expected options are the window's block with the limit at offset 12 replaced by 100,
    // little-endian; every other options byte must match.
    const uint8_t limit100[4] = {100, 0, 0, 0};
    std::memcpy(options.data() + 12, limit100, 4);
    EXPECT_EQ(Bytes(opened->begin() + long(c.optionsOffset),
                    opened->begin() + long(c.optionsOffset + c.optionsLength)),
              options);
    // The chip section goes across unchanged.
    EXPECT_EQ(Bytes(opened->begin() + long(c.chipOffset),
                    opened->begin() + long(c.chipOffset + c.chipLength)),
              Bytes(block.begin() + long(s.chipOffset),
                    block.begin() + long(s.chipOffset + s.chipLength)));
    // The limit is also in the project at kProjectLimitOffset.
    EXPECT_EQ(le32(opened->data() + codedata::kProjectLimitOffset), 100u);
}

TEST_F(Ready, AProgrammerCheckingUnderAnotherIdentityRefusesTheProject) {
    sim::Faults f;
    f.wrongIdentity = true;
    // Only programmer 0 is given the fault.
    rig.simulator.setFaults(0, f);
    rig.download();
    const Lines lines = logLines(d);
    EXPECT_TRUE(
        inOrder(lines, {"数据加密处理...", "下载初始化...", "开始下载...", "@255000000下载失败!!"}))
        << ::testing::PrintToString(lines);
    // The failure line is red, @255000000, with no success line and no accepted project.
    EXPECT_FALSE(inOrder(lines, {"@000255000下载成功!!"}));
    EXPECT_FALSE(rig.accepted());
    EXPECT_EQ(d.toolState(kToolbar, kCmdDownload), ui::ToolState::Enabled);
}

// The limit controls as the download reads them.
struct LimitCase {
    bool checked;
    const char* text;
    const char* box;  // null: downloaded with `limit`
    uint32_t limit;
};

TEST_F(Ready, LimitControls) {
    // An unchecked box ignores the text and gives 0xFFFFFFFF; an empty text has its own message,
    // and a sign, a space or a letter is refused; "0" passes as 0.
    const LimitCase cases[] = {
        {true, "", "请输入限制次数!!", 0},
        {true, "12a", "限制次数输入有误!!", 0},
        {true, " 5", "限制次数输入有误!!", 0},
        {true, "-1", "限制次数输入有误!!", 0},
        {true, "0", nullptr, 0},
        {true, "4294967295", nullptr, 0xFFFFFFFF},
        {true, "4294967296", nullptr, 0},  // modulo 2^32
        {false, "abc", nullptr, 0xFFFFFFFF},
    };
    for (const LimitCase& k : cases) {
        SCOPED_TRACE(std::string(k.checked ? "checked " : "unchecked ") + '"' + k.text + '"');
        d.setChecked(kLimitCheck, k.checked);
        d.setText(kLimitEdit, k.text);
        // Clears box records so each case compares only its own boxes.
        rig.backend.clearRecords();
        if (k.box) {
            EXPECT_EQ(refused(), Lines{k.box});
            continue;
        }
        rig.download();
        EXPECT_TRUE(rig.boxTexts().empty());
        // Each case that gets through downloads again, so the accepted project is that case's one.
        EXPECT_EQ(rig.acceptedContents().limit, k.limit);
    }
}

TEST_F(Ready, AnImageThatCannotBeComposedIsADataError) {
    d.setText(kFillEdit, "XZ");  // fill on with a text that is no hexadecimal number
    EXPECT_EQ(refused(), Lines{"数据解析错误!!"});
    // The data error comes after the first log line and before initialisation is logged.
    EXPECT_TRUE(inOrder(logLines(d), {"数据加密处理..."}));
    EXPECT_FALSE(inOrder(logLines(d), {"下载初始化..."}));
}

TEST_F(Ready, RefusalsBeforeAnythingIsBuilt) {
    // A firmware update runs: only the log says so.
    w.updateStep = 1;
    offlineDownload(w);
    EXPECT_EQ(logLines(d).back(), "等待固件升级完成!!");
    w.updateStep = 0;
    // A remote connection being made, or this PC a client.
    for (int state : {RemoteWaitAnnounce, RemoteWaitAccept, RemoteClient}) {
        w.remoteState = state;
        rig.newLog();
        offlineDownload(w);
        EXPECT_EQ(logLines(d).back(), "网络连接事件!!!") << state;
    }
    // As server without a programmer at the client: nothing at all.
    w.remoteState = RemoteServer;
    rig.newLog();
    offlineDownload(w);
    // An empty newLog shows this case logs nothing at all.
    EXPECT_EQ(rig.newLog(), "");
    w.remoteState = RemoteIdle;
    // A job runs already.
    w.busy = true;
    offlineDownload(w);
    EXPECT_EQ(logLines(d).back(), "等待操作完成!!");
    w.busy = false;
    EXPECT_TRUE(rig.boxTexts().empty());
    // None of these refusals shows a box or sends a project.
    EXPECT_FALSE(rig.accepted());
}

TEST(Download, NothingHappensWithoutCodeFileOrModel) {
    DownloadRig rig;
    MainWindow& w = rig.window();
    offlineDownload(w);  // neither
    rig.chooseModel(kSampleModel);
    rig.newLog();
    offlineDownload(w);  // a model, no file
    EXPECT_EQ(rig.newLog(), "");
    // Without a file the download tool stays greyed and the call logs nothing.
    EXPECT_EQ(rig.dialog().toolState(kToolbar, kCmdDownload), ui::ToolState::Indeterminate);
    EXPECT_TRUE(rig.boxTexts().empty());
}

TEST(Download, AsServerTheProjectGoesToTheSession) {
    DownloadRig rig;
    MainWindow& w = rig.window();
    rig.chooseModel(kSampleModel);
    rig.addFile(sampleFile("samples/app.hex"));
    w.remoteState = RemoteServer;
    w.clientHasProgrammer = true;
    std::vector<uint8_t> sent;
    // Captures the project the window hands to the session and reports the send as true.
    w.hooks.sendProject = [&](std::vector<uint8_t>&& project) {
        sent = std::move(project);
        return true;
    };
    rig.newLog();
    offlineDownload(w);
    // The window stays busy after the hand-off; the test clears busy itself at the end.
    EXPECT_TRUE(w.busy);
    EXPECT_TRUE(inOrder(logLines(rig.dialog()), {"数据加密处理...", "发送数据到客户端..."}));
    EXPECT_EQ(rig.dialog().toolState(kToolbar, kCmdDownload), ui::ToolState::Indeterminate);
    // Sealed for the programmer's identity, as the client checks it.
    EXPECT_TRUE(codedata::checkProject(w.connectedId.data(), sent.data(), sent.size()));
    w.busy = false;
}

TEST(Download, TheHcs12LoaderComesFromTheDataDirectory) {
    DownloadRig rig;
    MainWindow& w = rig.window();
    rig.chooseModel(kHcs12Model);
    // Code in the unbanked page at 0xC000 (page 0x3F).
    const std::string hex = rig.data.file("s12.hex");
    codedata::test::writeFile(
        hex,
        codedata::test::joinLines({codedata::test::ihex(0, 0xC000, codedata::test::counting(7, 64)),
                                   codedata::test::ihexEnd()}));
    rig.addFile(hex);
    ASSERT_EQ(w.codeFileCount, 1);
    rig.newLog();
    rig.backend.clearRecords();

    const int before = rig.messagesReceived(0);
    ASSERT_TRUE(rig.dialog().clickTool(kCmdDownload));
    // Without HCS12.bin in the data directory the log ends with a red failure line, the window is
    // not left busy and nothing reaches the programmer.
    EXPECT_EQ(rig.newLog(), "\r\n[09:30:15] 数据加密处理...\r\n[09:30:15] RAM.ini失败!! ");
    EXPECT_EQ(logLines(rig.dialog()).back(), "@255000000RAM.ini失败!!");
    EXPECT_FALSE(w.busy);
    EXPECT_EQ(rig.messagesReceived(0), before);

    std::string loader;
    ASSERT_EQ(readFile(sampleFile("HCS12.bin"), loader), FileOk);
    // With the loader copied into the data directory the same download succeeds.
    ASSERT_EQ(writeFileAtomic(rig.data.file("HCS12.bin"), loader), FileOk);
    rig.download();
    ASSERT_TRUE(inOrder(logLines(rig.dialog()), {"校验正确!!", "@000255000下载成功!!"}))
        << ::testing::PrintToString(logLines(rig.dialog()));
    const codedata::ProjectContents c = rig.acceptedContents();
    ASSERT_EQ(c.loaderLength, loader.size());  // 256: already a multiple of 8
    const std::optional<std::vector<uint8_t>> opened = rig.accepted();
    // The loader fills the project from loaderOffset to its end, byte for byte as the file.
    EXPECT_EQ(std::string(opened->begin() + long(c.loaderOffset), opened->end()), loader);
}

}  // namespace
}  // namespace bx::app::test
