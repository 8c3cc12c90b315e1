// Nelvo's window, headless, against simulated programmers behind a real
// pseudo-terminal answering at 4800 baud. Exchanges take real time; the
// window's timers run on the virtual clock.
#include "bustool/tool_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "bus/pty_bus.h"
#include "bustool/bus_status.h"
#include "bustool/tool_window_ids.h"
#include "bustool/tool_window_template.h"
#include "platform/headless_loop.h"
#include "temp_dir.h"
#include "ui/headless/headless_backend.h"

namespace bx::bus {
namespace {

using bussim::BusModel;
using bussim::PtyBus;
using bussim::SimProgrammer;

// Every test programmer starts with counter 5, so one finished run shows up as 6.
SimProgrammer programmer(uint8_t address) {
    SimProgrammer p;
    p.address = address;
    p.counter = 5;
    return p;
}

// Members are destroyed in reverse order, so window goes first: before the dialog it draws on, the
// bus it is talking to and the loop its timers run on.
class ToolWindowTest : public ::testing::Test {
  protected:
    // programMs is the simulated programming time: tests pass 5000 to keep a run going and 100 to
    // end one quickly.
    void start(std::vector<SimProgrammer> programmers, unsigned programMs = 600) {
        bus = std::make_unique<PtyBus>(BusModel(std::move(programmers), programMs), 4800);
        // The trace runs for each request the bus receives. The mutex guards requests because
        // requestsWith reads the list from the test while the bus may be adding to it.
        bus->setTrace([this](const bussim::Bytes& in, const std::optional<bussim::Bytes>&) {
            std::lock_guard<std::mutex> lock(traceMutex);
            requests.push_back(in);
        });
        std::string why;
        ASSERT_TRUE(bus->start(&why)) << why;
        makeWindow({portEntryForPath(bus->path())});
    }
    // listPorts gives nothing, so the port list holds only the ports passed in. The fixed clock
    // and build stamp make the log banner exact.
    void makeWindow(std::vector<PortEntry> ports) {
        dialog = backend.createDialog(toolWindowTemplate(), nullptr);
        d = static_cast<ui::HeadlessDialog*>(dialog.get());
        d->setVisible(true);
        ToolContext context;
        context.backend = &backend;
        context.logPath = dir.file("Nelvo.log");
        context.listPorts = [] { return std::vector<PortEntry>{}; };
        context.extraPorts = std::move(ports);
        context.now = [] { return LocalTime{2026, 12, 12, 10, 0, 0}; };
        context.buildDate = "Dec 12 2026";
        context.buildTime = "10:00:00";
        window = std::make_unique<ToolWindow>(*dialog, loop, context);
        window->initDialog();
    }
    void open() {
        ASSERT_TRUE(d->click(kOpenButton));
        ASSERT_TRUE(window->portOpen());
    }
    // Clicks and waits for the answer to be handled.
    void press(int id) {
        ASSERT_TRUE(d->click(id));
        waitIdle();
    }
    // Exchanges take real time over the pty, so this spins the headless loop until the window is
    // no longer busy, failing after 15000.
    void waitIdle() {
        ASSERT_TRUE(loop.runUntil([&] { return !window->busy(); }, 15000));
    }
    // The log edit holds text as coloured runs; joining them gives the plain text that logged
    // searches.
    std::string log() const {
        std::string all;
        for (const ui::RichRun& r : d->richRuns(kLogEdit)) all += r.text;
        return all;
    }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    // The colour of the run holding text (none: default format or not found).
    std::optional<uint32_t> colourOf(const std::string& text) const {
        for (const ui::RichRun& r : d->richRuns(kLogEdit))
            if (r.text.find(text) != std::string::npos) return r.colour;
        return std::nullopt;
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> texts;
        for (const auto& b : backend.messageBoxes()) texts.push_back(b.text);
        return texts;
    }
    // Byte 2 of each recorded request is its command.
    int requestsWith(uint8_t command) {
        std::lock_guard<std::mutex> lock(traceMutex);
        int n = 0;
        for (const auto& r : requests) n += r[2] == command;
        return n;
    }
    // Returns a copy of programmer i, taken while withModel holds the model.
    SimProgrammer sim(size_t i) {
        return bus->withModel([i](BusModel& m) { return m.programmers()[i]; });
    }

    test::TempDir dir;
    HeadlessLoop loop;
    ui::HeadlessBackend backend;
    std::unique_ptr<PtyBus> bus;
    std::mutex traceMutex;
    std::vector<bussim::Bytes> requests;
    std::unique_ptr<ui::Dialog> dialog;
    ui::HeadlessDialog* d = nullptr;
    std::unique_ptr<ToolWindow> window;
};

// The one entry is the pty, and it is selected.
TEST_F(ToolWindowTest, OpensAndClosesThePort) {
    start({programmer(1)});
    EXPECT_EQ(d->itemCount(kPortList), 1);
    EXPECT_EQ(d->currentIndex(kPortList), 0);
    open();
    EXPECT_TRUE(logged("已打开" + bus->path() + ", 波特率:4800"));
    EXPECT_EQ(d->text(kOpenButton), "关闭");
    // While the port is open, the port list cannot be changed.
    EXPECT_FALSE(d->isEnabled(kPortList));
    ASSERT_TRUE(d->click(kOpenButton));
    EXPECT_FALSE(window->portOpen());
    EXPECT_TRUE(logged("关闭串口!!"));
    EXPECT_EQ(d->text(kOpenButton), "打开");
    EXPECT_TRUE(d->isEnabled(kPortList));
    // Closed again: operations ask for the port first.
    ASSERT_TRUE(d->click(kCodeSumButton));
    EXPECT_TRUE(logged("先打开串口!!"));
    // The refusal comes before any exchange starts.
    EXPECT_FALSE(window->busy());
}

// With no port at all, opening shows only a message box.
TEST_F(ToolWindowTest, OpenFailuresAreLoggedAndShown) {
    makeWindow({});
    ASSERT_TRUE(d->click(kOpenButton));
    EXPECT_EQ(boxes(), std::vector<std::string>{"未选择串口!!"});

    backend.clearRecords();
    // The old window goes before makeWindow replaces the dialog it refers to.
    window.reset();
    makeWindow({portEntryForPath(dir.file("ttyGone"))});
    ASSERT_TRUE(d->click(kOpenButton));
    EXPECT_FALSE(window->portOpen());
    const std::string failed = "打开" + dir.file("ttyGone") + "失败!!";
    EXPECT_TRUE(logged(failed));
    // The failure line is red, and the box text begins with the same words, possibly followed by
    // more.
    EXPECT_EQ(colourOf(failed), kRed);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind(failed, 0), 0u) << boxes()[0];
    EXPECT_EQ(d->text(kOpenButton), "打开");
}

TEST_F(ToolWindowTest, LogFileHasTheBannerAndTheLines) {
    start({programmer(1)});
    open();
    ASSERT_TRUE(d->click(kCodeSumButton));
    waitIdle();
    // Binary mode keeps the \r\n line ends that the test compares.
    std::ifstream in(dir.file("Nelvo.log"), std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    // rfind(…, 0) == 0 checks that the file starts with this text: a blank line, the banner with
    // date, time, version and build stamp, then the first log line stamped with the time only.
    EXPECT_EQ(file.str().rfind("\r\n\r\n[2026/12/12 10:00:00] Nelvo Sofware V1.0.1   Build: "
                               "Dec 12 2026 10:00:00\r\n[10:00:00] 已打开",
                               0),
              0u)
        << file.str();
    // Each operation starts after a blank line.
    EXPECT_NE(file.str().find("\r\n\r\n[10:00:00] 读编程器代码校验和..."), std::string::npos);
    // A coloured text ends in two blanks.
    EXPECT_NE(file.str().find("读取校验和为:0x1234  "), std::string::npos);
    EXPECT_EQ(colourOf("读取校验和为:0x1234"), kGreen);
}

TEST_F(ToolWindowTest, SetsTheBusAddress) {
    start({programmer(1)});
    open();
    // With frames shown, the bytes sent and received are logged in hex, and the expectations below
    // match them byte for byte.
    ASSERT_TRUE(d->click(kShowFramesCheck));
    ASSERT_TRUE(d->typeText(kAddressEdit, "7"));
    press(kSetAddressButton);
    EXPECT_TRUE(logged("设置地址..."));
    EXPECT_TRUE(logged("发送:05 FF 0A D9 07 "));
    EXPECT_TRUE(logged("接收:08 07 0A "));
    EXPECT_TRUE(logged("设置地址成功!!"));
    // The simulated programmer now answers at 7.
    EXPECT_EQ(sim(0).address, 7);
}

TEST_F(ToolWindowTest, FollowsProgrammingToItsEnd) {
    start({programmer(3)});
    open();
    // The address edit picks which programmer the request goes to.
    ASSERT_TRUE(d->typeText(kAddressEdit, "3"));
    press(kProgramButton);
    EXPECT_TRUE(logged("编程..."));
    EXPECT_TRUE(logged("开始编程..."));
    EXPECT_TRUE(window->following());
    // Programming starts a status poll on a timer of the window's virtual clock.
    EXPECT_TRUE(loop.timerActive(kTimerStatusPoll));

    // The first poll comes while the programmer is still at work: same
    // counter, only the percentage, the follow-up goes on.
    loop.advance(1000);
    waitIdle();
    EXPECT_TRUE(logged("完成"));
    EXPECT_FALSE(logged("编程结束!!"));
    EXPECT_TRUE(window->following());

    // Other operations wait while programming is followed.
    ASSERT_TRUE(d->click(kReadConfigButton));
    EXPECT_TRUE(logged("等待操作完成!!"));
    EXPECT_FALSE(window->busy());

    // Each round sleeps 100 of real time so the simulated run moves on, then fires a poll on the
    // virtual clock and waits for its answer. Thirty rounds leave a 600 run ample room.
    for (int i = 0; i < 30 && window->following(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        loop.advance(1000);
        waitIdle();
    }
    EXPECT_FALSE(window->following());
    EXPECT_FALSE(loop.timerActive(kTimerStatusPoll));
    EXPECT_TRUE(logged("完成100%"));
    EXPECT_TRUE(logged("编程结束!!"));
    EXPECT_EQ(colourOf("PROGRAM_OK"), kBlue);
    // One finished run takes the counter from 5 to 6.
    EXPECT_EQ(sim(0).counter, 6);
    // No more polls once it ended.
    const int polls = requestsWith(kCmdReadStatus);
    // Once the timer has stopped, 3000 more on the virtual clock send no status read.
    loop.advance(3000);
    EXPECT_EQ(requestsWith(kCmdReadStatus), polls);
}

TEST_F(ToolWindowTest, ARunEndingInFailureShowsItsStatusInRed) {
    SimProgrammer p = programmer(1);
    // The window shows end status 30 as DATAFLASH_ERASE_FAIL, and the run time of 100 keeps the
    // run short.
    p.endStatus = 30;
    start({p}, 100);
    open();
    press(kProgramButton);
    for (int i = 0; i < 20 && window->following(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        loop.advance(1000);
        waitIdle();
    }
    EXPECT_EQ(colourOf("DATAFLASH_ERASE_FAIL"), kRed);
}

TEST_F(ToolWindowTest, AStatusPollFallingDueDuringAReadIsSkipped) {
    SimProgrammer p = programmer(1);
    // A 400 delay on each answer, together with a 5000 run, keeps the first status read out while
    // later polls fall due.
    p.faults.slowMs = 400;
    start({p}, 5000);
    open();
    press(kProgramButton);
    loop.advance(1000);  // the first status read goes out (slow answer)
    EXPECT_TRUE(window->busy());
    loop.advance(1000);  // falls due while it is still out
    loop.advance(1000);
    waitIdle();
    // Only one read went out. The polls that fell due were dropped without the wait message, and
    // the follow-up goes on.
    EXPECT_EQ(requestsWith(kCmdReadStatus), 1);
    EXPECT_FALSE(logged("等待操作完成!!"));
    EXPECT_TRUE(window->following());
}

// Broadcast programming only sends. The window is free at once and no poll timer starts; pumping
// 200 brings no answer, yet both programmers start.
TEST_F(ToolWindowTest, BroadcastProgrammingReadsNothing) {
    start({programmer(1), programmer(2)});
    open();
    ASSERT_TRUE(d->click(kBroadcastCheck));
    ASSERT_TRUE(d->click(kShowFramesCheck));
    ASSERT_TRUE(d->click(kProgramButton));
    EXPECT_FALSE(window->busy());
    EXPECT_TRUE(logged("广播地址编程, 不返回数据..."));
    EXPECT_FALSE(logged("编程...\r"));
    EXPECT_TRUE(logged("发送:04 FF 02 "));
    EXPECT_FALSE(window->following());
    EXPECT_FALSE(loop.timerActive(kTimerStatusPoll));
    loop.pumpFor(200);
    EXPECT_FALSE(logged("接收:"));
    EXPECT_TRUE(sim(0).programming);
    EXPECT_TRUE(sim(1).programming);
}

TEST_F(ToolWindowTest, ReadingTheConfigurationFillsModelAndFileName) {
    SimProgrammer p = programmer(1);
    p.model = "芯片ABC";
    p.fileName = "固件.hex";
    start({p});
    open();
    press(kReadConfigButton);
    EXPECT_EQ(d->text(kModelEdit), "芯片ABC");
    EXPECT_TRUE(logged("配置芯片型号:芯片ABC"));
    // The file name is read on a short timer after the model answer is handled; advancing 100
    // fires it, and it does not restart.
    EXPECT_TRUE(loop.timerActive(kTimerReadFileName));
    loop.advance(100);
    EXPECT_FALSE(loop.timerActive(kTimerReadFileName));
    waitIdle();
    EXPECT_EQ(d->text(kFileEdit), "固件.hex");
    EXPECT_TRUE(logged("代码文件名:固件.hex"));
}

// Address 1 answers with the model but refuses the file name: the model shows, the file edit stays
// empty and the failure is red.
TEST_F(ToolWindowTest, AProgrammerWithoutFileNameAnswerShowsTheModelThenFails) {
    SimProgrammer refuses = programmer(1), silent = programmer(2);
    refuses.faults.noFileName = true;
    silent.faults.silentFileName = true;
    start({refuses, silent});
    open();
    press(kReadConfigButton);
    loop.advance(100);
    waitIdle();
    EXPECT_EQ(d->text(kModelEdit), "UPD78F0500");
    EXPECT_EQ(d->text(kFileEdit), "");
    EXPECT_TRUE(logged("配置芯片型号:UPD78F0500"));
    EXPECT_EQ(colourOf("读取失败!!"), kRed);

    // Nothing at all within the time: the common failure text.
    d->setText(kAddressEdit, "2");
    press(kReadConfigButton);
    loop.advance(100);
    waitIdle();
    EXPECT_EQ(colourOf("操作失败!!"), kRed);
}

TEST_F(ToolWindowTest, FaultyAnswers) {
    // Three faults on three addresses: a wrong command byte, a short answer and silence.
    SimProgrammer wrong = programmer(1), shortOne = programmer(2), silent = programmer(3);
    wrong.faults.wrongCommand = true;
    shortOne.faults.shortAnswer = true;
    silent.faults.silent = true;
    start({wrong, shortOne, silent});
    open();
    const struct {
        const char* address;
        int button;
        const char* text;
    } cases[] = {
        {"1", kReadConfigButton, "读取失败!!"},
        {"2", kCodeSumButton, "读取失败!!"},
        {"2", kProgramButton, "开始编程失败..."},
        {"3", kCodeSumButton, "操作失败!!"},
        // Last: every programmer that hears it takes the new address.
        {"1", kSetAddressButton, "设置地址失败!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        d->setText(kAddressEdit, c.address);
        // Earlier cases log the same failure texts, so each case searches only what it added after
        // this separator line.
        window->log().appendLine("--");
        const size_t before = log().size();
        press(c.button);
        EXPECT_NE(log().find(c.text, before), std::string::npos) << log().substr(before);
        // No failure leaves a follow-up running, not even a failed start of programming.
        EXPECT_FALSE(window->following());
    }
}

TEST_F(ToolWindowTest, OneExchangeAtATime) {
    start({programmer(1)});
    open();
    ASSERT_TRUE(d->click(kReadConfigButton));
    // This click comes while the configuration read is out. It is refused with the wait message
    // and dropped, never queued: no code-sum request reaches the bus.
    ASSERT_TRUE(d->click(kCodeSumButton));
    EXPECT_TRUE(logged("等待操作完成!!"));
    // The port stays with the exchange until its answer is in.
    ASSERT_TRUE(d->click(kOpenButton));
    EXPECT_TRUE(window->portOpen());
    waitIdle();
    EXPECT_EQ(requestsWith(kCmdCodeSum), 0);
    EXPECT_TRUE(logged("配置芯片型号:"));
}

TEST_F(ToolWindowTest, CustomIdReachesTheProgrammer) {
    start({programmer(1)});
    open();
    // Six hex digits give an ID length of 3, shown as soon as they are typed.
    ASSERT_TRUE(d->typeText(kIdValueEdit, "0A0B0C"));
    EXPECT_EQ(d->text(kIdLengthEdit), "3");
    // The ID address is hex in either case: 1f00 reaches the programmer as 0x1F00.
    ASSERT_TRUE(d->typeText(kIdAddressEdit, "1f00"));
    press(kSetIdButton);
    EXPECT_TRUE(logged("设置自定义ID..."));
    EXPECT_TRUE(logged("成功!!"));
    SimProgrammer p = sim(0);
    EXPECT_TRUE(p.idSet);
    EXPECT_EQ(p.idLength, 3u);
    EXPECT_EQ(p.idAddress, 0x1F00u);
    EXPECT_EQ(p.idValue, (bussim::Bytes{0x0A, 0x0B, 0x0C}));

    // Updating replaces the stored ID bytes with the new value: here two bytes from four digits.
    ASSERT_TRUE(d->typeText(kUpdateValueEdit, "a1b2"));
    press(kUpdateIdButton);
    EXPECT_TRUE(logged("更新成功!!"));
    EXPECT_EQ(sim(0).idValue, (bussim::Bytes{0xA1, 0xB2}));

    press(kClearIdButton);
    EXPECT_TRUE(logged("清除自定义ID..."));
    EXPECT_FALSE(sim(0).idSet);
    // None of the three steps raised a message box.
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ToolWindowTest, ChecksumsShowAllTheirDigits) {
    SimProgrammer p = programmer(1);
    p.codeSum = 0x1234;
    // 0x12345 needs five digits and is shown with all five, not cut to four.
    p.targetSum = 0x12345;
    start({p});
    open();
    press(kCodeSumButton);
    EXPECT_TRUE(logged("读编程器代码校验和..."));
    EXPECT_TRUE(logged("读取校验和为:0x1234  "));
    press(kTargetSumButton);
    EXPECT_TRUE(logged("读目标芯片FLASH数据校验和..."));
    EXPECT_TRUE(logged("读取校验和为:0x12345  "));
}

// A case in which a check made at click time stops an operation, and the one message box it should
// show.
struct InputCase {
    const char* name;
    std::vector<std::pair<int, const char*>> typed;  // edits set without events
    int button;
    const char* box;
};

TEST_F(ToolWindowTest, InputChecksStopBeforeSending) {
    start({programmer(1)});
    open();
    const InputCase cases[] = {
        {"no update value", {{kUpdateValueEdit, ""}}, kUpdateIdButton, "请输入更新值!!"},
        {"odd update value", {{kUpdateValueEdit, "0A0"}}, kUpdateIdButton, "输入数据长度有误!!"},
        {"update value not hex",
         {{kUpdateValueEdit, "0G"}},
         kUpdateIdButton,
         "请输入16进制数(0 ~ 9 a ~ f)!!"},
        {"no ID", {{kIdValueEdit, ""}, {kIdAddressEdit, "10"}}, kSetIdButton, "请输入ID值!!"},
        {"ID not hex",
         {{kIdValueEdit, "0x"}, {kIdAddressEdit, "10"}},
         kSetIdButton,
         "请输入16进制数(0 ~ 9 a ~ f)!!"},
        {"odd ID",
         {{kIdValueEdit, "0A0B0"}, {kIdAddressEdit, "10"}},
         kSetIdButton,
         "ID值长度输入错误!!"},
        {"no ID address",
         {{kIdValueEdit, "0A"}, {kIdAddressEdit, ""}},
         kSetIdButton,
         "请输入ID地址!!"},
        {"ID address not hex",
         {{kIdValueEdit, "0A"}, {kIdAddressEdit, "1z"}},
         kSetIdButton,
         "请输入16进制数(0 ~ 9 a ~ f)!!"},
        {"address 0", {{kAddressEdit, "0"}}, kCodeSumButton, "地址不能为0!!"},
        {"address 255", {{kAddressEdit, "255"}}, kCodeSumButton, "地址不能大于254!!"},
    };
    // Each case starts from address 1, so an earlier bad address cannot decide it.
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRecords();
        d->setText(kAddressEdit, "1");
        for (const auto& [id, text] : c.typed) d->setText(id, text);
        // Each click must show exactly one box and start no exchange.
        ASSERT_TRUE(d->click(c.button));
        EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
        EXPECT_FALSE(window->busy());
    }
    // The address 255 case was the last to touch the address edit, and its click left the edit at
    // 254, the largest address allowed.
    EXPECT_EQ(d->text(kAddressEdit), "254");
    // No refused operation sent its request.
    EXPECT_EQ(requestsWith(kCmdCodeSum) + requestsWith(kCmdSetId) + requestsWith(kCmdUpdateId), 0);
}

// typeText sends change events, so these checks run as each edit changes.
TEST_F(ToolWindowTest, EditsAreCheckedAsTheyChange) {
    start({programmer(1)});
    const struct {
        int id;
        const char* typed;
        const char* box;  // "" none
        int lengthShown;  // 1010 afterwards
    } cases[] = {
        {kIdValueEdit, "0A0B0C", "", 3},
        {kIdValueEdit, "0A0B0", "", 3},
        {kIdValueEdit, "0A0BXY", "请输入16进制数(0 ~ 9 a ~ f)!!", 3},
        {kIdValueEdit, "0102030405060708090A0B0C", "", 12},
        {kIdValueEdit, "", "", 0},
        {kIdAddressEdit, "FFq", "请输入16进制数(0 ~ 9 a ~ f)!!", 0},
        {kIdAddressEdit, "ff00", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        backend.clearRecords();
        // The ID length edit follows the ID value: 24 digits show 12 and an empty value shows 0.
        // Entries 0A0B0 and 0A0BXY leave 3 shown, and ID address edits leave it alone.
        ASSERT_TRUE(d->typeText(c.id, c.typed));
        EXPECT_EQ(boxes(), *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_EQ(d->text(kIdLengthEdit), std::to_string(c.lengthShown));
    }
    backend.clearRecords();
    // Address 0 is refused as it is typed and the edit returns to 1, while 254 is kept.
    ASSERT_TRUE(d->typeText(kAddressEdit, "0"));
    EXPECT_EQ(boxes(), std::vector<std::string>{"地址不能为0!!"});
    EXPECT_EQ(d->text(kAddressEdit), "1");
    ASSERT_TRUE(d->typeText(kAddressEdit, "254"));
    EXPECT_EQ(d->text(kAddressEdit), "254");
}

TEST_F(ToolWindowTest, AnAdapterGoingAwayClosesThePort) {
    // Runs once for a checksum read and once for a broadcast start, each with a fresh bus and
    // window.
    for (const bool broadcast : {false, true}) {
        SCOPED_TRACE(broadcast ? "broadcast start" : "checksum read");
        start({programmer(1)});
        open();
        // Stopping the bus takes away the other end of the line, as an adapter going away would.
        bus->stop();
        d->setChecked(kBroadcastCheck, broadcast);
        press(broadcast ? kProgramButton : kCodeSumButton);
        EXPECT_EQ(colourOf("操作失败!!"), kRed);
        EXPECT_FALSE(window->portOpen());
        EXPECT_EQ(d->text(kOpenButton), "打开");
        EXPECT_TRUE(d->isEnabled(kPortList));
        // The window goes before the next start replaces the bus and the dialog it uses.
        window.reset();
    }
}

TEST_F(ToolWindowTest, ClosingThePortEndsTheFollowUp) {
    // A 5000 run keeps the follow-up going when the port is closed.
    start({programmer(1)}, 5000);
    open();
    press(kProgramButton);
    ASSERT_TRUE(window->following());
    ASSERT_TRUE(d->click(kOpenButton));
    EXPECT_FALSE(window->portOpen());
    EXPECT_FALSE(window->following());
    EXPECT_FALSE(loop.timerActive(kTimerStatusPoll));
    // Later virtual time brings no poll; a poll on a closed port would have logged the
    // open-the-port message.
    loop.advance(3000);
    EXPECT_FALSE(logged("先打开串口!!"));
}

// Destroying the window while a read is out still logs that read's answer, so destruction waits
// for the exchange to finish.
TEST_F(ToolWindowTest, ClosingTheWindowWaitsForTheExchange) {
    start({programmer(1)});
    open();
    ASSERT_TRUE(d->click(kTargetSumButton));
    EXPECT_TRUE(window->busy());
    window.reset();  // handles the answer on its way out
    EXPECT_TRUE(logged("读取校验和为:"));
}

TEST_F(ToolWindowTest, AboutBoxIsReachable) {
    start({programmer(1)});
    std::string version;
    // onModal runs when the about dialog is shown modally. Clicking Ok ends that dialog, so the
    // click on the about command can return.
    backend.onModal(kAboutDialog, [&](ui::HeadlessDialog& about) {
        version = about.text(kAboutVersion);
        ASSERT_TRUE(about.click(ui::IdOk));
    });
    ASSERT_TRUE(d->click(kAboutCommand));
    EXPECT_EQ(version, "版本: V1.0.1");
}

}  // namespace
}  // namespace bx::bus
