// Connecting and disconnecting simulated programmers through Parlink: the
// identification, the log lines, the selection among several programmers,
// the information block and the presence watch.
#include <gtest/gtest.h>

#include <thread>

#include "app/main_window_control.h"
#include "app/main_window_ids.h"
#include "app/main_window_template.h"
#include "app/programmer_select_dialog.h"
#include "window_rig.h"

namespace bx::app::test {
namespace {

// Every log entry in these expectations starts with a line break and this bracketed time.
const std::string kStamp = "\r\n[09:30:15] ";
const char kStars[] = "**************************************\r\n";

// Polls (real time) until done() holds; the simulator notices closed
// connections on its own thread.
bool eventually(const std::function<bool()>& done) {
    // At most 600 polls 5 ms apart, about 3 s, then one last check whose answer is returned.
    for (int i = 0; i < 600 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

// The same layout as formatInfo's block, preceded by a log stamp.
std::string infoBlock(const std::vector<std::string>& lines) {
    std::string text = kStamp + "编程器信息:\r\n" + kStars;
    for (const auto& line : lines) text += line + "\r\n";
    return text + kStars;
}

// The block for a programmer from programmers() with unchanged settings: all counters 0 and no
// limit.
const std::vector<std::string> kDefaultInfo = {
    "固件版本:V2.1.0.1", "IAP版本:V1.0.0.0",   "硬件版本:V2.1",      "总编程次数:0",
    "总成功次数:0",      "当前配置编程次数:0", "当前配置成功次数:0", "当前配置限制次数:无限",
};

TEST(Connect, OneProgrammerConnectsAndDisconnects) {
    WindowRig rig;
    rig.attach(programmers(1));
    rig.open();
    MainWindow& w = rig.window();
    ui::HeadlessDialog& d = rig.dialog();
    const std::string hex = rig.hexId(0);

    // Connecting fills the identification edit, logs the connect lines and the information block,
    // starts the blink timer and switches the connect button to disconnect.
    rig.pressConnect();
    EXPECT_EQ(d.text(kIdentEdit), hex);
    EXPECT_EQ(rig.newLog(),
              kStamp + "连接编程器..." + kStamp + "已连接:" + hex + infoBlock(kDefaultInfo));
    // The log file alone names the driver family.
    EXPECT_NE(rig.logFile().find(kStamp + "已连接:" + hex + "  DRV:bxs.sys" + kStamp),
              std::string::npos);
    // The log window, unlike the log file, never shows the driver name.
    EXPECT_FALSE(rig.logHas("DRV:"));
    ASSERT_TRUE(w.port);
    // The window keeps its own copy of the port's identification.
    EXPECT_TRUE(std::equal(w.connectedId.begin(), w.connectedId.end(), w.port->deviceId));
    EXPECT_TRUE(rig.loop.timerActive(kTimerBlink));
    EXPECT_EQ(d.text(kStatusStatic), "选择配置");
    EXPECT_EQ(d.toolTip(kToolbar, kCmdConnect), "断开编程器连接");
    EXPECT_EQ(d.toolState(kToolbar, kCmdFirmwareUpdate), ui::ToolState::Enabled);
    EXPECT_EQ(d.toolState(kToolbar, kCmdDownload), ui::ToolState::Indeterminate);
    EXPECT_TRUE(rig.boxTexts().empty());

    rig.pressConnect();
    EXPECT_EQ(rig.newLog(), kStamp + "断开连接...");
    EXPECT_EQ(d.text(kIdentEdit), "");
    EXPECT_FALSE(w.port);
    EXPECT_FALSE(rig.loop.timerActive(kTimerBlink));
    EXPECT_EQ(d.text(kStatusStatic), "链接编程器");
    EXPECT_EQ(d.toolTip(kToolbar, kCmdConnect), "连接编程器");
    EXPECT_EQ(d.toolImage(kToolbar, kCmdConnect), kImgConnect);
    // The simulator sees the closed connection on its own thread, so this polls.
    EXPECT_TRUE(eventually([&] { return !rig.simulator.connected(0); }));

    // The programmer was given back: it connects again.
    rig.pressConnect();
    EXPECT_EQ(d.text(kIdentEdit), hex);
}

// With nothing attached, connect logs the failure, shows one box and leaves the window
// unconnected.
TEST(Connect, NoProgrammerIsReportedInTheLogAndABox) {
    WindowRig rig;
    rig.open();
    rig.pressConnect();
    EXPECT_EQ(rig.newLog(), kStamp + "连接编程器..." + kStamp + "无编程器链接!!");
    EXPECT_EQ(rig.boxTexts(), std::vector<std::string>{"无编程器链接!!"});
    EXPECT_FALSE(rig.window().port);
    EXPECT_FALSE(rig.loop.timerActive(kTimerBlink));
    EXPECT_EQ(rig.dialog().text(kStatusStatic), "链接编程器");
}

// A stand-in Parlink that finds nothing and reports a USB programmer it was
// not allowed to open.
int listNothing(DevNode** head) {
    *head = nullptr;
    return 0;
}
// Copies at most capacity - 1 bytes and ends them with a 0, returning the count copied.
int permissionProblem(char* text, int capacity) {
    const std::string why =
        "USB programmer 1a86:7523 at /dev/bus/usb/001/004: permission denied; install the udev "
        "rule (braxo-cli udev-rule --help)";
    const int n = std::min(int(why.size()), capacity - 1);
    std::copy(why.begin(), why.begin() + n, text);
    text[n] = 0;
    return n;
}

// A permission problem becomes a third log line after the usual failure, while the box still shows
// only the failure.
TEST(Connect, AnUnopenableUsbProgrammerAsksForTheUdevRule) {
    WindowRig rig;
    rig.context.parlink.getOnlineDevList = listNothing;
    rig.context.parlink.lastProblem = permissionProblem;
    rig.open();
    rig.pressConnect();
    EXPECT_EQ(rig.newLog(), kStamp + "连接编程器..." + kStamp + "无编程器链接!!" + kStamp +
                                "USB编程器无访问权限，请安装udev规则 (braxo-cli udev-rule) ");
    EXPECT_EQ(rig.boxTexts(), std::vector<std::string>{"无编程器链接!!"});
}

TEST(Connect, LeftOutNotes) {
    // No problem text gives no note; a permission problem gives a fixed note with a prefix; any
    // other text is quoted after a fixed lead-in.
    EXPECT_EQ(leftOutNote(""), "");
    EXPECT_EQ(leftOutNote("USB programmer 1a86:7523 at x: permission denied; install the udev "
                          "rule (braxo-cli udev-rule --help)"),
              "@255000000USB编程器无访问权限，请安装udev规则 (braxo-cli udev-rule)");
    EXPECT_EQ(leftOutNote("programmer socket /run/p/prog-000: Connection refused"),
              "未能打开的编程器: programmer socket /run/p/prog-000: Connection refused");
}

// --- Several programmers: the selection dialog ---

struct SelectionCase {
    const char* name;
    std::function<void(ui::HeadlessDialog&)> act;  // what the operator does in dialog 159
    int connectedTo;                               // programmer index, -1 none
};

// ASSERT in a void helper returns only from the helper, so a failed selection is reported but the
// test carries on.
void pick(ui::HeadlessDialog& s, int row) {
    ASSERT_TRUE(s.selectItem(kSelectList, row));
    ASSERT_TRUE(s.click(ui::IdOk));
}

const SelectionCase kSelectionCases[] = {
    {"Cancel", [](ui::HeadlessDialog& s) { ASSERT_TRUE(s.click(ui::IdCancel)); }, -1},
    {"OkWithoutRow", [](ui::HeadlessDialog& s) { ASSERT_TRUE(s.click(ui::IdOk)); }, -1},
    {"OkWithSecondRow", [](ui::HeadlessDialog& s) { pick(s, 1); }, 1},
    {"DoubleClickFirstRow",
     [](ui::HeadlessDialog& s) { ASSERT_TRUE(s.doubleClick(kSelectList, 0)); }, 0},
};

class Selection : public ::testing::TestWithParam<SelectionCase> {};

// The modal handler checks the caption, the three columns and both rows, numbered from 1, before
// acting as the case says.
TEST_P(Selection, ChoosesOrLeavesEveryProgrammerFree) {
    const SelectionCase& c = GetParam();
    WindowRig rig;
    rig.attach(programmers(2));
    rig.open();
    MainWindow& w = rig.window();
    const std::string hex[2] = {rig.hexId(0), rig.hexId(1)};

    int shown = 0;
    rig.backend.onModal(kSelectDialog, [&](ui::HeadlessDialog& s) {
        ++shown;
        EXPECT_EQ(s.caption(), "选择编程器");
        const auto columns = s.columns(kSelectList);
        ASSERT_EQ(columns.size(), 3u);
        EXPECT_EQ(columns[0].title, "编号");
        EXPECT_EQ(columns[1].title, "编程器ID");
        EXPECT_EQ(columns[2].title, "版本");
        EXPECT_EQ(columns[1].width, 250);
        ASSERT_EQ(s.rowCount(kSelectList), 2);
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(s.cell(kSelectList, row, 0), std::to_string(row + 1));
            EXPECT_EQ(s.cell(kSelectList, row, 1), hex[row]);
            EXPECT_EQ(s.cell(kSelectList, row, 2), "V2.1.0.1");
        }
        c.act(s);
    });
    rig.pressConnect();
    // The dialog appears exactly once, and no box is shown whatever the operator chose.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(rig.boxTexts().empty());
    if (c.connectedTo < 0) {
        EXPECT_FALSE(w.port);
        EXPECT_EQ(rig.dialog().text(kIdentEdit), "");
        EXPECT_EQ(rig.newLog(), kStamp + "连接编程器...");
        EXPECT_EQ(rig.dialog().text(kStatusStatic), "链接编程器");
        // Cancelling, or OK with no row chosen, gives both programmers back.
        EXPECT_TRUE(
            eventually([&] { return !rig.simulator.connected(0) && !rig.simulator.connected(1); }));
    } else {
        ASSERT_TRUE(w.port);
        EXPECT_EQ(rig.dialog().text(kIdentEdit), hex[c.connectedTo]);
        EXPECT_TRUE(rig.logHas("已连接:" + hex[c.connectedTo]));
        // The other programmer was given back at once.
        EXPECT_TRUE(eventually([&] { return !rig.simulator.connected(1 - c.connectedTo); }));
        rig.pressConnect();  // disconnect
    }

    // Both programmers can be chosen by the next connects.
    for (int index : {1, 0}) {
        rig.backend.onModal(kSelectDialog, [&](ui::HeadlessDialog& s) { pick(s, index); });
        rig.pressConnect();
        ASSERT_TRUE(w.port) << index;
        EXPECT_EQ(rig.dialog().text(kIdentEdit), hex[index]);
        rig.pressConnect();
        EXPECT_FALSE(w.port);
    }
}

INSTANTIATE_TEST_SUITE_P(Connect, Selection, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The information query ---

sim::ProgrammerConfig counted(sim::InfoForm form, uint32_t limit, bool wrongSecondCode) {
    // Starts from the default single programmer and sets every counter to a different value, so a
    // swapped line in the block is caught.
    sim::ProgrammerConfig c = programmers(1)[0];
    c.infoForm = form;
    c.totalCount = 1234;
    c.currentCount = 56;
    c.totalSuccess = 1200;
    c.currentSuccess = 50;
    c.limitCount = limit;
    c.faults.wrongInfoCode = wrongSecondCode;
    return c;
}

struct InfoCase {
    const char* name;
    sim::ProgrammerConfig config;
    int messages;                    // information commands the programmer received
    std::vector<std::string> lines;  // the block's lines; empty: no block
};

const InfoCase kInfoCases[] = {
    {"SplitRecord",
     counted(sim::InfoForm::Split, 100, false),
     2,
     {"固件版本:V2.1.0.1", "IAP版本:V1.0.0.0", "硬件版本:V2.1", "总编程次数:1234",
      "总成功次数:1200", "当前配置编程次数:56", "当前配置成功次数:50", "当前配置限制次数:100"}},
    {"NoLimit",
     counted(sim::InfoForm::Split, 0xFFFFFFFF, false),
     2,
     {"固件版本:V2.1.0.1", "IAP版本:V1.0.0.0", "硬件版本:V2.1", "总编程次数:1234",
      "总成功次数:1200", "当前配置编程次数:56", "当前配置成功次数:50", "当前配置限制次数:无限"}},
    // Code 1: the reply is the whole record (its bytes 4-5, the code, are the
    // IAP version's low half), and no second command goes out.
    {"WholeRecordInTheFirstReply",
     counted(sim::InfoForm::Whole, 0xFFFFFFFF, false),
     1,
     {"固件版本:V2.1.0.1", "IAP版本:V0.0.0.1", "硬件版本:V2.1", "总编程次数:1234",
      "总成功次数:1200", "当前配置编程次数:56", "当前配置成功次数:50", "当前配置限制次数:无限"}},
    // Another code than 191 in the second reply: silently no block.
    {"WrongSecondCode", counted(sim::InfoForm::Split, 100, true), 2, {}},
};

class Information : public ::testing::TestWithParam<InfoCase> {};

// A successful query puts the block right after the connection line; with WrongSecondCode two
// commands still go out but nothing is added.
TEST_P(Information, IsLoggedAfterTheConnection) {
    const InfoCase& c = GetParam();
    WindowRig rig;
    rig.attach({c.config});
    rig.open();
    rig.pressConnect();
    const std::string hex = rig.hexId(0);
    const std::string block = c.lines.empty() ? std::string() : infoBlock(c.lines);
    EXPECT_EQ(rig.newLog(), kStamp + "连接编程器..." + kStamp + "已连接:" + hex + block);
    // 2 for the split form, which sends 192 and then 191; 1 when the first reply already holds the
    // whole record.
    EXPECT_EQ(rig.messagesReceived(0), c.messages);
    // The connection stands either way.
    EXPECT_TRUE(rig.window().port);
    EXPECT_EQ(rig.dialog().text(kIdentEdit), hex);
    EXPECT_TRUE(rig.boxTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Connect, Information, ::testing::ValuesIn(kInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Presence watch and blinking ---

TEST(PresenceWatch, AProgrammerUnpluggedWhileIdleIsDroppedWithinOneTick) {
    WindowRig rig;
    rig.attach(programmers(1));
    rig.open();
    ui::HeadlessDialog& d = rig.dialog();
    rig.pressConnect();
    rig.newLog();

    // The connect button blinks while connected.
    rig.loop.advance(500);
    // While connected the connect button switches image every 500 ms.
    EXPECT_EQ(d.toolImage(kToolbar, kCmdConnect), kImgConnectBlinkA);
    rig.loop.advance(500);
    EXPECT_EQ(d.toolImage(kToolbar, kCmdConnect), kImgConnectBlinkB);
    rig.loop.advance(500);
    EXPECT_EQ(d.toolImage(kToolbar, kCmdConnect), kImgConnectBlinkA);

    // Present: the watch's ticks change nothing.
    rig.loop.advance(1500);  // the first tick at 3000 ms
    EXPECT_TRUE(rig.window().port);
    EXPECT_EQ(rig.newLog(), "");

    rig.simulator.leaveBus(0, 600000);
    // 3000 + 2999 = 5999 ms: no tick yet, so the port is still held after the programmer left.
    rig.loop.advance(2999);
    EXPECT_TRUE(rig.window().port);
    rig.loop.advance(1);  // the tick at 6000 ms
    EXPECT_EQ(rig.newLog(), kStamp + "编程器断开连接!!");
    EXPECT_FALSE(rig.window().port);
    EXPECT_EQ(d.text(kIdentEdit), "");
    EXPECT_FALSE(rig.loop.timerActive(kTimerBlink));
    EXPECT_EQ(d.toolImage(kToolbar, kCmdConnect), kImgConnect);
    EXPECT_EQ(d.text(kStatusStatic), "链接编程器");

    // Later ticks stay quiet.
    rig.loop.advance(9000);
    EXPECT_EQ(rig.newLog(), "");
    EXPECT_EQ(d.toolImage(kToolbar, kCmdConnect), kImgConnect);
}

// While the button is down no flip happens: after 1500 ms the image is still A, and the next flip,
// 500 ms after release, gives B.
TEST(PresenceWatch, BlinkingWaitsWhileTheLeftButtonIsDown) {
    WindowRig rig;
    rig.attach(programmers(1));
    rig.open();
    ui::HeadlessDialog& d = rig.dialog();
    rig.pressConnect();
    rig.loop.advance(500);
    EXPECT_EQ(d.toolImage(kToolbar, kCmdConnect), kImgConnectBlinkA);
    rig.backend.setLeftButtonDown(true);
    rig.loop.advance(1500);
    EXPECT_EQ(d.toolImage(kToolbar, kCmdConnect), kImgConnectBlinkA);
    rig.backend.setLeftButtonDown(false);
    rig.loop.advance(500);
    EXPECT_EQ(d.toolImage(kToolbar, kCmdConnect), kImgConnectBlinkB);
}

// --- Refusals ---

struct RefusalCase {
    const char* name;
    int searchCount, updateStep;
    const char* text;
};

// A nonzero searchCount or updateStep each make connect refuse with its own log text.
const RefusalCase kRefusals[] = {
    {"NetworkSearch", 3, 0, "正在网络搜索编程器，不能连接本地编程器!!"},
    {"FirmwareUpdate", 0, 4, "等待固件升级完成!!"},
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// A refusal is only a log line: no port, no simulator connection and no box.
TEST_P(Refusal, ConnectDoesNothingElse) {
    const RefusalCase& c = GetParam();
    WindowRig rig;
    rig.attach(programmers(1));
    rig.open();
    rig.window().searchCount = c.searchCount;
    rig.window().updateStep = c.updateStep;
    rig.pressConnect();
    EXPECT_EQ(rig.newLog(), kStamp + c.text);
    EXPECT_FALSE(rig.window().port);
    EXPECT_FALSE(rig.simulator.connected(0));
    EXPECT_TRUE(rig.boxTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Connect, Refusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bx::app::test
