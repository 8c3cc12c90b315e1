// Operating the client's programmer from the server's window: attach with
// none, one and several programmers, detach both ways, the model name,
// chat both ways, a download and a firmware update through the session,
// the server's wait for the client's job end, and a verdict forged by a
// third PC during a transfer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

#include "app/main_window_ids.h"
#include "app/main_window_remote.h"
#include "app/main_window_session.h"
#include "app/programmer_select_dialog.h"
#include "firmware/firmware_file.h"
#include "link/device_id.h"
#include "link/frames.h"
#include "session_rig.h"
#include "test_files.h"

namespace bx::app::test {
namespace {

using remote::PeerKind;
using Lines = std::vector<std::string>;

// The model name the tests choose on the server and then expect in the client's model static.
constexpr char kSampleModel[] = "R5F100LE";

// Skips the test with the lab's reason when the lab could not be built.
#define REQUIRE_LAB(s)             \
    if (!(s).ok()) {               \
        GTEST_SKIP() << (s).why(); \
    }

// The heading the client's log shows above a chat line from the server, built from the server's
// dotted address.
std::string serverTitle(SessionLab& s) {
    return "服务器(" + s.lab.dotted(kServerPeer) + "):";
}

// Declared here so Session can name startHeldDownload before HeldProjects is defined below.
struct HeldProjects;

// A session with the client's programmers attached on its side.
struct Session : ::testing::Test {
    // Builds the configs through app::test::programmers and hands them to the other overload.
    void start(int programmers) { start(app::test::programmers(programmers)); }
    // Makes the lab with the client's programmers, sets the customer name the client's chat lines
    // later carry as their heading, then asserts a session is made.
    void start(std::vector<sim::ProgrammerConfig> configs) {
        s = std::make_unique<SessionLab>(std::move(configs));
        if (!s->ok()) GTEST_SKIP() << s->why();
        s->client->run([&] { s->client->window().remote.customerName = "装配线3"; });
        ASSERT_TRUE(s->connect());
    }
    void startHeldDownload(HeldProjects& held);
    // Null until start() or a test's own make_unique builds the lab.
    std::unique_ptr<SessionLab> s;
};

// One attach scenario: the number of the client's programmers, the row chosen, and the lines each
// side must log, checked with inOrder.
struct AttachCase {
    const char* name;
    int programmers;
    int chosen;  // row chosen in the selection dialog
    Lines serverLines, clientLines;
};

// With none the server fails and shows a message box; with one no choice is asked; with three the
// client logs the count found and waits while the server chooses row 1.
const AttachCase kAttachCases[] = {
    {"None",
     0,
     0,
     {"客户端连接编程器...", "客户端无编程器链接!!", "连接失败!!"},
     {"远程连接编程器..."}},
    {"One", 1, 0, {"客户端连接编程器..."}, {"远程连接编程器...", "已连接编程器..."}},
    {"ThreeSecondChosen",
     3,
     1,
     {"客户端连接编程器..."},
     {"远程连接编程器...", "搜索到3个编程器，等待服务器选择连接..", "已连接编程器..."}},
};

// The Session fixture combined with one AttachCase per instance.
class Attach : public Session, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(Attach, TheServerOpensTheClientsProgrammer) {
    const AttachCase& c = GetParam();
    start(c.programmers);
    s->attach(c.chosen);
    const Lines server = s->server->lines(), client = s->client->lines();
    EXPECT_TRUE(inOrder(server, c.serverLines)) << ::testing::PrintToString(server);
    EXPECT_TRUE(inOrder(client, c.clientLines)) << ::testing::PrintToString(client);
    // With no programmer the server shows a message box and marks none attached; the rest of the
    // test needs a programmer, so it returns here.
    if (c.programmers == 0) {
        s->server->run([&] {
            EXPECT_FALSE(s->server->window().clientHasProgrammer);
            const auto& boxes = s->server->rig().backend.messageBoxes();
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back().text, "客户端无编程器链接!!");
        });
        return;
    }
    std::string hex;
    s->client->run([&] {
        ASSERT_TRUE(s->client->window().port);
        // hexId gives the expected id for the chosen index, which the client's open port and ident
        // edit must both show.
        hex = s->client->rig().hexId(c.chosen);
        EXPECT_EQ(link::formatDeviceId(s->client->window().port->deviceId), hex);
        EXPECT_EQ(s->client->dialog().text(kIdentEdit), hex);
    });
    // The information record reaches the server's log.
    ASSERT_TRUE(s->server->waitFor([&] { return s->server->rig().logHas("已连接:" + hex); }));
    const Lines clientNow = s->client->lines();
    // The client's last line, its last information line, must also reach the server's log.
    const std::string lastInfo = clientNow.back();
    EXPECT_TRUE(s->server->waitFor([&] { return s->server->rig().logHas(lastInfo); })) << lastInfo;
    s->server->run([&] {
        MainWindow& w = s->server->window();
        EXPECT_TRUE(w.clientHasProgrammer);
        EXPECT_EQ(s->server->dialog().text(kIdentEdit), hex);
        EXPECT_EQ(s->server->dialog().text(kInfoStatic), "srv run, no drv");
        EXPECT_EQ(link::formatDeviceId(w.connectedId.data()), hex);
        // Once attached, the connect button's tool tip changes to the disconnect text.
        EXPECT_EQ(s->server->dialog().toolTip(kToolbar, kCmdConnect), "断开编程器连接");
    });

    // The connect button again: the client closes it.
    s->server->run([&] { EXPECT_TRUE(s->server->dialog().clickTool(kCmdConnect)); });
    // The second click on the connect button sends the detach, and the server logs that the
    // client's programmer was closed.
    EXPECT_TRUE(s->server->logged("断开客户端编程器连接!!"));
    s->server->run([&] {
        EXPECT_FALSE(s->server->window().clientHasProgrammer);
        EXPECT_EQ(s->server->dialog().text(kIdentEdit), "");
        EXPECT_EQ(s->server->dialog().text(kInfoStatic), "");
    });
    s->client->run([&] {
        EXPECT_FALSE(s->client->window().port);
        EXPECT_TRUE(s->client->rig().logHas("断开编程器连接..."));
    });
}

// Each instance takes its case name as a suffix, such as
// Session/Attach.TheServerOpensTheClientsProgrammer/One.
INSTANTIATE_TEST_SUITE_P(Session, Attach, ::testing::ValuesIn(kAttachCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Session, AnIndexNotBelowTheCountIsAnsweredAsAWrongChoice) {
    start(3);
    remote::Bytes answer;
    s->server->run([&] {
        // The select dialog is modal on the server, so this handler runs while it is open and
        // before the click below returns.
        s->server->rig().backend.onModal(kSelectDialog, [&](ui::HeadlessDialog& d) {
            EXPECT_EQ(d.rowCount(kSelectList), 3);
            MainWindow& w = s->server->window();
            // Sends choice 3 while the rows are 0 to 2, so the index equals the count and is out
            // of range.
            sendPeerNumber(w, PeerKind::ProgrammerChoice, 3);
            uint8_t buffer[256];
            // Reads the client's answer straight from the session socket, up to 5 s, while the
            // modal holds the loop; a failed read leaves answer empty and the ASSERT below fails.
            const int n = w.remoteLayer->sessionEndpoint.readThroughReceiver(buffer, 256, 5000);
            answer.assign(buffer, buffer + std::max(n, 0));
            // Cancel closes the dialog; the client has already answered the bad choice.
            EXPECT_TRUE(d.click(ui::IdCancel));
        });
        EXPECT_TRUE(s->server->dialog().clickTool(kCmdConnect));
    });
    const auto m = remote::parsePeer(answer.data(), int(answer.size()));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, PeerKind::BadChoice);
    EXPECT_TRUE(s->client->logged("服务器选择错误!!"));
    EXPECT_TRUE(s->server->logged("连接失败!!"));
    s->client->run([&] { EXPECT_FALSE(s->client->window().port); });
}

TEST_F(Session, AClientWithSixteenProgrammersOffersTheFirstFifteen) {
    start(16);
    int rows = 0;
    s->server->run([&] {
        // Row 14 is the last of the fifteen listed rows.
        s->server->rig().backend.onModal(kSelectDialog, [&](ui::HeadlessDialog& d) {
            rows = d.rowCount(kSelectList);
            EXPECT_TRUE(d.selectItem(kSelectList, 14));
            EXPECT_TRUE(d.click(ui::IdOk));
        });
        EXPECT_TRUE(s->server->dialog().clickTool(kCmdConnect));
        EXPECT_TRUE(s->server->window().clientHasProgrammer);
    });
    // With 16 programmers attached the list still holds only kMaxListedProgrammers rows.
    EXPECT_EQ(rows, kMaxListedProgrammers);
    s->client->run([&] {
        ASSERT_TRUE(s->client->window().port);
        // The client opened programmer 14, the same index as the row chosen.
        EXPECT_EQ(link::formatDeviceId(s->client->window().port->deviceId),
                  s->client->rig().hexId(14));
    });
}

TEST_F(Session, TheClientWaitsThirtySecondsForTheChoiceWithoutBlocking) {
    start(3);
    s->server->run([&] {
        s->server->rig().backend.onModal(kSelectDialog, [&](ui::HeadlessDialog& d) {
            // The client's window goes on while the server's operator thinks.
            s->client->run([&] {
                EXPECT_TRUE(s->client->rig().logHas("等待服务器选择连接"));
                // 100 ms before kChoiceWaitMs nothing happens; the last 100 ms fire the client's
                // timeout.
                s->client->loop().advance(kChoiceWaitMs - 100);
                EXPECT_FALSE(s->client->rig().logHas("服务器超时!!"));
                s->client->loop().advance(100);
                EXPECT_TRUE(s->client->rig().logHas("服务器超时!!"));
            });
            EXPECT_TRUE(d.click(ui::IdCancel));
        });
        EXPECT_TRUE(s->server->dialog().clickTool(kCmdConnect));
    });
    EXPECT_TRUE(s->server->logged("连接失败!!"));
    s->client->run([&] {
        EXPECT_FALSE(s->client->window().port);
        // The timeout also resets the client's choiceList to null.
        EXPECT_EQ(s->client->window().remoteLayer->session.choiceList, nullptr);
    });
}

TEST_F(Session, ModelNameAndChatBothWays) {
    start(1);
    // The model chosen on the server reaches the client's model static.
    s->chooseModel(kSampleModel);
    EXPECT_TRUE(
        s->client->waitFor([&] { return s->client->dialog().text(kModelStatic) == kSampleModel; }));
    EXPECT_TRUE(s->client->logged(std::string("服务器选择配置型号:") + kSampleModel));

    // The server's line, with the send button.
    s->server->run([&] {
        ui::HeadlessDialog& d = s->server->dialog();
        // Clicking send clears the edit, and the server's own log shows its heading.
        d.setText(kSendEdit, "请换下一批芯片");
        EXPECT_TRUE(d.click(kSendButton));
        EXPECT_EQ(d.text(kSendEdit), "");
        EXPECT_TRUE(s->server->rig().logHas("BRAXO USER:"));
    });
    EXPECT_TRUE(s->client->waitFor([&] { return s->client->rig().logHas("请换下一批芯片"); }));
    EXPECT_TRUE(s->client->rig().logHas(serverTitle(*s)));
    // The client's line, with Enter; an empty edit sends nothing.
    s->client->run([&] {
        ui::HeadlessDialog& d = s->client->dialog();
        // Enter on the empty edit comes first; the block count checked below shows it sent
        // nothing.
        d.key(true, ui::KeyReturn);
        d.setText(kSendEdit, "好的");
        d.key(true, ui::KeyReturn);
        EXPECT_EQ(d.text(kSendEdit), "");
        EXPECT_TRUE(s->client->rig().logHas("装配线3:"));
    });
    // The server logs the client's name heading, then a CRLF and the line.
    EXPECT_TRUE(s->server->waitFor([&] { return s->server->rig().logHas("装配线3:\r\n 好的"); }));
    s->server->run([&] {
        const std::string log = s->server->rig().logText();
        // find equal to rfind means the heading occurs only once, so the empty Enter added no
        // block.
        EXPECT_EQ(log.find("装配线3:"), log.rfind("装配线3:")) << "one block only";
    });

    // A long line arrives whole, in pieces the receiver takes.
    const std::string longLine(3000, 'x');
    s->server->run([&] {
        s->server->dialog().setText(kSendEdit, longLine);
        EXPECT_TRUE(s->server->dialog().click(kSendButton));
    });
    // Counts 'x' over the whole log: exactly 3000 means every piece arrived and none came twice.
    EXPECT_TRUE(s->client->waitFor([&] {
        std::string all = s->client->rig().logText();
        return std::count(all.begin(), all.end(), 'x') == 3000;
    }));

    // Back to its own model when the session ends.
    s->client->run([&] {
        // Yes is queued, then the client's remote button ends the session; the model static clears
        // at once.
        s->client->rig().backend.queueMessageBoxAnswer(ui::IdYes);
        EXPECT_TRUE(s->client->dialog().clickTool(kCmdRemote));
        EXPECT_EQ(s->client->dialog().text(kModelStatic), "");
    });
}

TEST_F(Session, AModelChosenBeforeTheSessionGoesAtTheAccept) {
    // Built by hand because start() would connect before the model could be chosen.
    s = std::make_unique<SessionLab>(programmers(1));
    REQUIRE_LAB(*s);
    s->chooseModel(kSampleModel);
    ASSERT_TRUE(s->connect());
    EXPECT_TRUE(
        s->client->waitFor([&] { return s->client->dialog().text(kModelStatic) == kSampleModel; }));
}

TEST_F(Session, TheClientsProgrammerGoneIsReported) {
    start(1);
    s->attach();
    // The simulated programmer 0 leaves the bus; one presence period on the client's clock is what
    // makes the loss noticed and reported.
    s->client->run([&] { s->client->rig().simulator.leaveBus(0, 60000); });
    s->client->run([&] { s->client->loop().advance(kPresencePeriodMs); });
    EXPECT_TRUE(
        s->server->waitFor([&] { return s->server->rig().logHas("客户端编程器断开连接..."); }));
    s->server->run([&] { EXPECT_FALSE(s->server->window().clientHasProgrammer); });
}

// The server ready to download to the client's programmer.
void readyToDownload(SessionLab& s) {
    // Attaches, chooses the sample model and adds the sample hex file on the server.
    s.attach();
    s.chooseModel(kSampleModel);
    s.server->run([&] { s.server->rig().addFile(sampleFile("samples/app.hex")); });
}

TEST_F(Session, ADownloadTheClientsProgrammerVerifies) {
    start(1);
    readyToDownload(*s);
    // One progress sample is taken each time the wait below polls.
    std::vector<int> positions;
    s->server->run([&] {
        // The download tool is enabled once the programmer, model and file are set.
        EXPECT_EQ(s->server->dialog().toolState(kToolbar, kCmdDownload), ui::ToolState::Enabled);
        EXPECT_TRUE(s->server->dialog().clickTool(kCmdDownload));
        EXPECT_TRUE(s->server->window().busy);
    });
    // Polls up to 20 s, recording the bar each time; it ends only when success is logged and busy
    // is cleared, not at the log line alone.
    ASSERT_TRUE(s->server->waitFor(
        [&] {
            positions.push_back(s->server->dialog().position(kProgressBar));
            return s->server->rig().logHas("操作成功!!") ? !s->server->window().busy : false;
        },
        20000));
    const Lines server = s->server->lines(), client = s->client->lines();
    EXPECT_TRUE(inOrder(server, {"数据加密处理...", "发送数据到客户端...", "开始发送数据...",
                                 "下载初始化...", "@000255000操作成功!!"}))
        << ::testing::PrintToString(server);
    EXPECT_TRUE(inOrder(client, {"远程端下载代码...", "开始接收数据...", "接收数据完成...",
                                 "下载初始化...", "开始下载...", "@000255000下载成功!!"}))
        << ::testing::PrintToString(client);
    // The client's texts, its job's included, in the server's log.
    EXPECT_TRUE(inOrder(server, {"开始下载...", "@000255000下载成功!!"}));
    // accepted() shows the simulated programmer took the downloaded project.
    EXPECT_TRUE(s->client->rig().accepted());
    // The bar followed the client's job to its end.
    s->server->run([&] {
        ui::HeadlessDialog& d = s->server->dialog();
        EXPECT_GT(d.position(kProgressBar), 0);
        // The client-job timer stopped when the client's verdict came.
        EXPECT_FALSE(s->server->loop().timerActive(kTimerClientJob));
        EXPECT_EQ(d.toolState(kToolbar, kCmdDownload), ui::ToolState::Enabled);
    });
    // A sample above zero shows the bar moved during the job, not only at its end.
    EXPECT_GT(*std::max_element(positions.begin(), positions.end()), 0);

    // The closing frame again (the verdict got lost): the same verdict again.
    remote::Bytes again;
    s->server->run([&] {
        remote::NetEndpoint& e = s->server->window().remoteLayer->sessionEndpoint;
        uint8_t frame[link::kBlockHeader];
        // A hand-built closing block frame (header size, format, CodeDone, 0, 99), sent back to
        // the client on the session socket.
        link::BlockFrame{uint16_t(link::kBlockHeader), link::kBlockFormat, link::CodeDone, 0, 99}
            .write(frame);
        e.reply(frame, int(sizeof frame));
        uint8_t buffer[256];
        // Waits up to 3 s for the client's answer to the repeated frame.
        const int n = e.readThroughReceiver(buffer, int(sizeof buffer), 3000);
        again.assign(buffer, buffer + std::max(n, 0));
    });
    const auto verdict = remote::parsePeer(again.data(), int(again.size()));
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->kind, PeerKind::VerdictGood);
}

// The client's programmer holds each project it accepts until let go.
struct HeldProjects {
    // Guards both flags, and the condition variable waits on it.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false, holding = false;

    // The sink runs on the simulator's side: it marks holding, wakes the waiters, then blocks
    // until released or until 20 s pass, so the client's job stays in progress.
    void install(sim::SocketSimulator& simulator) {
        simulator.setProjectSink([this](const std::string&, const std::vector<uint8_t>&) {
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
        });
    }
    // Waits up to 15 s for the sink to run; false means no project arrived.
    bool waitHolding() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(15), [&] { return holding; });
    }
    // Sets released under the lock and wakes the sink, so the held job can finish.
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// A session whose download the client's programmer holds.
void Session::startHeldDownload(HeldProjects& held) {
    // The sink is installed before the click, so the first project the programmer accepts is held.
    start(1);
    readyToDownload(*s);
    held.install(s->client->rig().simulator);
    s->server->run([&] { EXPECT_TRUE(s->server->dialog().clickTool(kCmdDownload)); });
}

TEST_F(Session, TheServerStopsWaitingForTheClientAfterSixtySeconds) {
    HeldProjects held;
    startHeldDownload(held);
    ASSERT_TRUE(held.waitHolding());
    ASSERT_TRUE(s->server->waitFor([&] {
        // The server is busy with its client-job timer running while the project is held.
        return s->server->window().busy && s->server->loop().timerActive(kTimerClientJob);
    }));
    s->server->run([&] {
        // Advancing by kClientJobMs fires the timer: the server stops being busy and logs the
        // timeout; once released, the client's result still reaches the server's log.
        s->server->loop().advance(kClientJobMs);
        EXPECT_FALSE(s->server->window().busy);
        EXPECT_TRUE(s->server->rig().logHas("客户端操作超时..."));
    });
    held.release();
    EXPECT_TRUE(s->server->waitFor([&] { return s->server->rig().logHas("操作成功!!"); }));
}

TEST_F(Session, ASessionEndedDuringTheClientsJobLeavesItsProgrammerToTheJob) {
    HeldProjects held;
    startHeldDownload(held);
    ASSERT_TRUE(held.waitHolding());
    // Asked for the programmer meanwhile, the client only says it is busy.
    ASSERT_TRUE(s->server->waitFor([&] { return s->server->window().busy; }));
    // An attach request during the job gets the busy answer from the client.
    s->server->run([&] { sendPeerMessage(s->server->window(), PeerKind::AttachProgrammer); });
    EXPECT_TRUE(s->server->waitFor([&] { return s->server->rig().logHas("等待操作完成!!"); }));
    const Lines client = s->client->lines();
    // The one attach line comes from the attach before the download, so the second request opened
    // nothing.
    EXPECT_EQ(std::count(client.begin(), client.end(), "远程连接编程器..."), 1);
    // The server gives up waiting and leaves while the client's job runs.
    s->server->run([&] {
        // The timer fires first, then the server ends the session with Yes queued.
        s->server->loop().advance(kClientJobMs);
        s->server->rig().backend.queueMessageBoxAnswer(ui::IdYes);
        EXPECT_TRUE(s->server->dialog().clickTool(kCmdRemote));
    });
    ASSERT_TRUE(s->client->waitFor([&] { return s->client->window().remoteState == RemoteIdle; }));
    s->client->run([&] {
        // After the session ends the client keeps its programmer and stays busy while the job
        // holds it.
        EXPECT_TRUE(s->client->window().port) << "the job still uses it";
        EXPECT_TRUE(s->client->window().busy);
    });
    held.release();
    EXPECT_TRUE(s->client->waitFor([&] { return !s->client->window().busy; }));
    EXPECT_TRUE(s->client->rig().logHas("下载成功!!"));
    // After the job one presence period on the client's clock closes the programmer and clears the
    // ident edit.
    s->client->run([&] { s->client->loop().advance(kPresencePeriodMs); });
    s->client->run([&] {
        EXPECT_FALSE(s->client->window().port);
        EXPECT_EQ(s->client->dialog().text(kIdentEdit), "");
    });
}

TEST_F(Session, AForgedVerdictDuringATransferChangesNothing) {
    start(1);
    readyToDownload(*s);
    // Sealed for another programmer: the client finds it unusable.
    s->server->run([&] { s->server->window().connectedId[0] ^= 0x5A; });
    // Until the transfer ends, the thread forges a verdict and a log text to the server's session
    // port every 2 ms.
    std::atomic<bool> forging{true};
    std::thread forger([&] {
        while (forging) {
            s->forge(kServerPeer, remote::kSessionPort, remote::encodePeer(PeerKind::VerdictGood));
            s->forge(kServerPeer, remote::kSessionPort,
                     remote::encodePeerText(PeerKind::LogText, "@000255000伪造"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    s->server->run([&] { EXPECT_TRUE(s->server->dialog().clickTool(kCmdDownload)); });
    EXPECT_TRUE(s->client->waitFor([&] { return s->client->rig().logHas("接收数据校验错误!!"); }));
    // remoteJobType back at 0 means the server no longer holds a job of the client.
    EXPECT_TRUE(s->server->waitFor([&] {
        return !s->server->window().busy &&
               s->server->window().remoteLayer->session.remoteJobType == 0;
    }));
    // The thread is stopped and joined before the checks, so nothing forged arrives during them.
    forging = false;
    forger.join();
    EXPECT_TRUE(s->client->logged("操作失败!!"));
    // The simulated programmer accepted no project, so the forged good verdict changed nothing.
    EXPECT_FALSE(s->client->rig().accepted());
    s->server->run([&] {
        EXPECT_FALSE(s->server->rig().logHas("伪造"));
        EXPECT_FALSE(s->server->loop().timerActive(kTimerClientJob));
        EXPECT_EQ(s->server->window().remoteState, RemoteServer);
    });
}

TEST_F(Session, ATransferOfAnotherJobTypeIsRefusedWithFourZeroBytes) {
    start(1);
    std::vector<remote::Bytes> answers;
    s->server->run([&] {
        remote::NetEndpoint& e = s->server->window().remoteLayer->sessionEndpoint;
        // An opening for job 196, then a late frame of a finished transfer.
        for (uint16_t code : {uint16_t(link::JobDownload), uint16_t(link::CodeReady)}) {
            uint8_t frame[link::kBlockHeader];
            link::BlockFrame{uint16_t(link::kBlockHeader), link::kBlockFormat, code, 0, 0}.write(
                frame);
            e.reply(frame, int(sizeof frame));
            uint8_t buffer[256];
            const int n = e.readThroughReceiver(buffer, int(sizeof buffer), 1000);
            // An empty entry records that no answer came within the second.
            answers.emplace_back(buffer, buffer + std::max(n, 0));
        }
    });
    ASSERT_EQ(answers.size(), 2u);
    const auto refusal = remote::parsePeer(answers[0].data(), int(answers[0].size()));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, PeerKind::UnservedJob);
    // The refusal's payload is four zero bytes.
    EXPECT_EQ(refusal->payload, remote::Bytes(4, 0));
    // The late frame of a finished transfer gets no answer.
    EXPECT_TRUE(answers[1].empty());
    s->client->run([&] {
        // Neither frame started a job on the client.
        EXPECT_EQ(s->client->window().remoteLayer->session.remoteJobType, 0u);
        EXPECT_FALSE(s->client->window().busy);
    });
}

sim::ProgrammerConfig updatingProgrammer() {
    // One programmer that enters the update directly, is away for 150 ms and reports version
    // 0x2203 afterwards.
    sim::ProgrammerConfig c;
    c.uniqueId = sim::defaultUniqueId(1);
    c.updateEntry = sim::UpdateEntry::Direct;
    c.awayMs = 150;
    c.newFirmwareVersion = 0x2203;
    return c;
}

// Writes a 700-byte pattern at kFirmwareStart as Intel hex in the PC's data folder, converts it
// with makeFirmwareFile and returns the converted file's path.
std::string firmwareFile(SessionPc& pc) {
    const std::string hex = pc.rig().data.file("fw.hex");
    EXPECT_TRUE(bx::test::writeText(
        hex, bx::test::intelHex({{firmware::kFirmwareStart, bx::test::patternBytes(700, 7)}})));
    const std::string path = pc.rig().data.file("fw.binbx");
    EXPECT_EQ(firmware::makeFirmwareFile(hex, path).code, firmware::FirmwareOk);
    return path;
}

TEST_F(Session, AFirmwareUpdateThroughTheSessionAndADetachMeanwhile) {
    start({updatingProgrammer()});
    s->attach();
    const std::string path = firmwareFile(*s->server);
    s->server->run([&] {
        // The path is queued for the file dialog the update button opens.
        s->server->rig().backend.queueFileAnswer(path);
        EXPECT_TRUE(s->server->dialog().clickTool(kCmdFirmwareUpdate));
        EXPECT_TRUE(s->server->window().busy);
    });
    // A nonzero updateStep means the client's update has begun.
    ASSERT_TRUE(s->client->waitFor([&] { return s->client->window().updateStep != 0; }, 15000));
    // The server asks for the programmer back while the client updates it.
    s->server->run([&] { sendPeerMessage(s->server->window(), PeerKind::DetachProgrammer); });
    EXPECT_TRUE(s->server->waitFor([&] { return s->server->rig().logHas("等待固件升级完成!!"); }));
    ASSERT_TRUE(s->client->waitFor([&] { return s->client->window().updateStep == 0; }, 20000));
    const Lines client = s->client->lines();
    EXPECT_TRUE(inOrder(client, {"远程端固件升级...", "接收数据完成...", "固件升级初始化...",
                                 "开始更新...", "固件升级完成!!"}))
        << ::testing::PrintToString(client);
    // inOrder with the single closing line false means the client never logged closing the
    // programmer.
    EXPECT_FALSE(inOrder(client, {"断开编程器连接..."}));
    EXPECT_TRUE(s->server->waitFor([&] { return s->server->rig().logHas("固件升级完成!!"); }));
    const Lines server = s->server->lines();
    EXPECT_TRUE(inOrder(server, {"固件数据解析...", "发送数据到远程端...", "开始发送数据...",
                                 "固件升级初始化...", "开始更新...", "固件升级完成!!"}))
        << ::testing::PrintToString(server);
    s->client->run([&] {
        // The 0x03 checked at byte 12 is the low byte of the 0x2203 the simulator was given.
        ASSERT_TRUE(s->client->window().port);
        // The programmer runs its new firmware (version in bytes 12-15).
        EXPECT_EQ(s->client->window().port->deviceId[12], 0x03);
    });
    // The server leaves busy only after the client's update result has come.
    EXPECT_TRUE(s->server->waitFor([&] { return !s->server->window().busy; }));
}

}  // namespace
}  // namespace bx::app::test
