// The connect and disconnect handshakes of the remote session between two
// main windows in their own network namespaces: acceptance, refusal, no
// answer, no echo, a second request while the question is on screen, the
// end of a session from either side and on exit, the right-button gesture,
// and datagrams forged by a third PC.
#include <gtest/gtest.h>

#include "app/main_window_ids.h"
#include "app/main_window_remote.h"
#include "app/main_window_session.h"
#include "app/server_settings_dialog.h"
#include "session_rig.h"

namespace bx::app::test {
namespace {

using remote::PeerKind;

// Skips the test instead of failing it when the lab could not be built, and reports the lab's own
// reason; each test calls it right after making the lab and before touching either PC.
#define REQUIRE_LAB(s)             \
    if (!(s).ok()) {               \
        GTEST_SKIP() << (s).why(); \
    }

// Reads the three chat controls on the PC's own loop through run(). It returns true only when the
// group, the edit and the send button are all shown, so one hidden control makes it false.
bool chatBoxShown(SessionPc& pc) {
    bool shown = false;
    pc.run([&] {
        ui::HeadlessDialog& d = pc.dialog();
        shown = d.isShown(kSendGroup) && d.isShown(kSendEdit) && d.isShown(kSendButton);
    });
    return shown;
}

// Gives the height of the log edit's client rect, read inside run(); the tests compare it before
// and after a session because the chat box takes room from the log.
int logHeight(SessionPc& pc) {
    int h = 0;
    pc.run([&] { h = pc.dialog().clientRect(kLogEdit).cy; });
    return h;
}

TEST(SessionHandshake, AcceptedBothWaysThenTheServerDisconnects) {
    SessionLab s({});
    REQUIRE_LAB(s);
    // Taken while idle, before any session, as the baseline: with the chat box shown each log must
    // be shorter than this, and after the session it must come back to within two pixels of it.
    const int stretched = logHeight(*s.server);
    // connect() drives the whole handshake on both PCs; asserting it stops the test if no session
    // was made, since every later check needs one.
    ASSERT_TRUE(s.connect());
    EXPECT_TRUE(s.server->logged("等待远程客户接受连接..."));
    EXPECT_TRUE(s.server->logged("已连接远程客户端..."));
    EXPECT_TRUE(s.client->logged("已连接远程服务器..."));
    // The client is the side asked, so the last message box it showed must be the connect question
    // with that caption.
    s.client->run([&] {
        const auto& boxes = s.client->rig().backend.messageBoxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, "远程主机请求连接, 是否同意?");
        EXPECT_EQ(boxes.back().caption, "连接请求");
    });
    // In a session both ends show the chat controls and each log shrinks below the idle height
    // taken above.
    for (SessionPc* pc : {s.server.get(), s.client.get()}) {
        EXPECT_TRUE(chatBoxShown(*pc));
        EXPECT_LT(logHeight(*pc), stretched);
    }
    // Both session endpoints take only the peer's datagrams.
    s.server->run(
        [&] { EXPECT_TRUE(s.server->window().remoteLayer->sessionEndpoint.lockedToPeer()); });
    // Only the client's status static is checked for the text it shows while the server is in
    // control.
    s.client->run([&] {
        EXPECT_TRUE(s.client->window().remoteLayer->sessionEndpoint.lockedToPeer());
        EXPECT_EQ(s.client->dialog().text(kStatusStatic), "服务器控制");
    });

    // The server's remote button: the question, No keeps the session.
    s.server->run([&] {
        // The answer is queued before the click because the click shows the question modally and
        // takes the queued answer at once; with No the server stays in RemoteServer.
        s.server->rig().backend.queueMessageBoxAnswer(ui::IdNo);
        EXPECT_TRUE(s.server->dialog().clickTool(kCmdRemote));
        EXPECT_EQ(s.server->window().remoteState, RemoteServer);
        EXPECT_EQ(s.server->rig().backend.messageBoxes().back().text, "将断开远程连接, 是否同意?");
        EXPECT_EQ(s.server->rig().backend.messageBoxes().back().caption, "断开连接");
    });
    // Ends the session from the server's side this time; the checks below then hold for both PCs.
    s.disconnectFrom(*s.server);
    for (SessionPc* pc : {s.server.get(), s.client.get()}) {
        EXPECT_FALSE(chatBoxShown(*pc));
        // The log may come back up to two pixels short of the idle height, but not stay at the
        // shrunk height.
        EXPECT_GE(logHeight(*pc), stretched - 2);
        pc->run([&] {
            // After the end neither PC keeps a session socket, and each search count is back at
            // zero.
            EXPECT_FALSE(pc->window().remoteLayer->sessionEndpoint.hasSocket());
            EXPECT_EQ(pc->window().searchCount, 0);
        });
    }
    // Idle again: a new session can start.
    ASSERT_TRUE(s.connect());
}

TEST(SessionHandshake, PeerMessagesGoOnlyInASessionAndWithinTheirLimit) {
    SessionLab s({});
    REQUIRE_LAB(s);
    // One byte more than kMaxPeerPayload; both frames are built from this buffer, the longer one
    // with all of it and the other with exactly kMaxPeerPayload bytes.
    std::vector<uint8_t> payload(kMaxPeerPayload + 1, 1);
    const remote::Bytes tooLong =
        remote::encodeFrame(remote::kCmdTotal, 253, payload.data(), payload.size());
    const remote::Bytes longest =
        remote::encodeFrame(remote::kCmdTotal, 253, payload.data(), kMaxPeerPayload);
    // Before any session a peer message is not sent, so the call returns 0.
    s.server->run([&] { EXPECT_EQ(sendPeerMessage(s.server->window(), PeerKind::JobEnded), 0); });
    ASSERT_TRUE(s.connect());
    s.server->run([&] {
        MainWindow& w = s.server->window();
        // In the session each call returns 1 when the datagram went out and 0 when refused; only
        // the frame one byte over the limit gets 0.
        EXPECT_EQ(sendPeerMessage(w, PeerKind::JobEnded), 1);
        EXPECT_EQ(sendPeerFrame(w, tooLong), 0);
        EXPECT_EQ(sendPeerFrame(w, longest), 1);
        // Texts have no such limit.
        EXPECT_EQ(sendPeerText(w, PeerKind::LogText, std::string(600, 'a')), 1);
    });
}

TEST(SessionHandshake, AClientFoundByItsAnnouncementIsAskedWhenItNextAnnouncesItself) {
    SessionLab s({});
    REQUIRE_LAB(s);
    // The client announces itself to the server but misses the search.
    s.client->run([&] {
        MainWindow& w = s.client->window();
        // The customer name is what lets the test find the client's row in the server's search
        // list.
        w.remote.customerName = "装配线3";
        // The client's remote address is set to the server's dotted address from the lab.
        w.remote.address = s.lab.dotted(kServerPeer);
        // Only the receiver stops here, so the client still sends while it no longer hears the
        // search request.
        w.remoteLayer->discoveryEndpoint.stopReceiver();
        // Queued now so the connect question that comes later is answered Yes without an operator.
        s.client->rig().backend.queueMessageBoxAnswer(ui::IdYes);
    });
    // On the idle server the remote tool button starts the search and the list dialog.
    s.server->run([&] { EXPECT_TRUE(s.server->dialog().clickTool(kCmdRemote)); });
    // Another PC answers the search.
    s.forge(kServerPeer, remote::kDiscoveryPort,
            remote::encodePeerText(PeerKind::SearchReply, "线体9"));
    // Stays -1 until the client's row is found; the two rows' order is not fixed, so both are
    // checked by the name in column 2.
    int clientRow = -1;
    // Waits until the list has at least two rows, the client and the forged reply, then scans the
    // first two.
    ASSERT_TRUE(s.server->waitFor([&] {
        ui::HeadlessDialog* list = s.server->rig().backend.findDialog(kListDialog);
        if (!list || list->rowCount(kListControl) < 2) return false;
        for (int row = 0; row < 2; ++row)
            if (list->cell(kListControl, row, 2) == "装配线3") clientRow = row;
        return true;
    }));
    ASSERT_GE(clientRow, 0);
    s.server->run([&] {
        ui::HeadlessDialog* list = s.server->rig().backend.findDialog(kListDialog);
        // Choosing the client's row and OK does not ask at once: the server waits in
        // RemoteWaitAnnounce for the client's next announcement.
        EXPECT_TRUE(list->selectItem(kListControl, clientRow));
        EXPECT_TRUE(list->click(ui::IdOk));
        EXPECT_EQ(s.server->window().remoteState, RemoteWaitAnnounce);
    });
    // The client hears again (the searches it missed meanwhile come too).
    s.client->run([&] {
        MainWindow& w = s.client->window();
        // Restarting the receiver on the client's own loop lets it hear again; the wait below
        // allows 15 s for the announcement and the handshake after it.
        w.remoteLayer->discoveryEndpoint.startReceiver(remote::kDiscoveryPort, w.loop());
    });
    EXPECT_TRUE(
        s.server->waitFor([&] { return s.server->window().remoteState == RemoteServer; }, 15000));
    EXPECT_EQ(s.client->remoteState(), RemoteClient);
    // Nothing went to the other PC.
    uint8_t buffer[64];
    // A 200 ms receive on the forger's socket that returns 0 shows no datagram went to the third
    // PC's address.
    EXPECT_EQ(s.forger.receive(buffer, int(sizeof buffer), 200), 0);
}

TEST(SessionHandshake, TheOnlyClientFoundIsAskedAtItsOwnAddress) {
    SessionLab s({});
    REQUIRE_LAB(s);
    // Yes is queued for the connect question before the search starts.
    s.client->run([&] { s.client->rig().backend.queueMessageBoxAnswer(ui::IdYes); });
    // search() runs a search that finds the client and leaves the list dialog open.
    ASSERT_TRUE(s.search());
    s.server->run([&] {
        ui::HeadlessDialog* list = s.server->rig().backend.findDialog(kListDialog);
        // Stop ends the search while the list still shows the found client.
        EXPECT_TRUE(list->click(kListStopButton));
    });
    // Another PC's datagram is the last one the discovery port received.
    s.forge(kServerPeer, remote::kDiscoveryPort, remote::encodePeer(PeerKind::SearchRequest));
    uint8_t buffer[64];
    // The server answers the forged search within 2 s; reading that answer here empties the
    // forger's socket for the check at the end.
    EXPECT_GT(s.forger.receive(buffer, int(sizeof buffer), 2000), 0);  // answered
    // choose() picks the found client; the request must go to the client's own address, not to the
    // last sender.
    s.choose();
    EXPECT_TRUE(s.server->waitFor([&] { return s.server->window().remoteState == RemoteServer; }));
    // Nothing more reaches the forger, so the connect request went only to the client.
    EXPECT_EQ(s.forger.receive(buffer, int(sizeof buffer), 200), 0);
}

TEST(SessionHandshake, TheSessionPortHeldByAnotherProgramEndsTheAttempt) {
    SessionLab s({});
    REQUIRE_LAB(s);
    // A second endpoint opened on kSessionPort from the server's loop before the search, so the
    // port is taken when the server opens its session endpoint.
    std::unique_ptr<remote::NetEndpoint> holder;
    s.server->run([&] {
        holder = std::make_unique<remote::NetEndpoint>();
        // open returns 1 on success; the test needs the port held for real.
        EXPECT_EQ(holder->open(remote::kSessionPort), 1);
        EXPECT_TRUE(s.server->dialog().clickTool(kCmdRemote));
    });
    // Waits for the single found client row before choosing it.
    ASSERT_TRUE(s.server->waitFor([&] {
        ui::HeadlessDialog* list = s.server->rig().backend.findDialog(kListDialog);
        return list && list->rowCount(kListControl) == 1;
    }));
    s.server->run([&] {
        ui::HeadlessDialog* list = s.server->rig().backend.findDialog(kListDialog);
        EXPECT_TRUE(list->selectItem(kListControl, 0));
        EXPECT_TRUE(list->click(ui::IdOk));
        // After OK the attempt ends at once: idle state, search count zero, the failure line
        // logged and no accept-wait timer left.
        EXPECT_EQ(s.server->window().remoteState, RemoteIdle);
        EXPECT_EQ(s.server->window().searchCount, 0);
        EXPECT_TRUE(s.server->rig().logHas("连接失败..."));
        EXPECT_FALSE(s.server->loop().timerActive(kTimerAcceptWait));
        // Released inside run() on the server's loop, the same loop it was opened on.
        holder.reset();
    });
}

TEST(SessionHandshake, TheClientRefuses) {
    SessionLab s({});
    REQUIRE_LAB(s);
    // connect(false) makes the client refuse; its result is not checked because no session is
    // expected.
    s.connect(false);
    // The server goes back to idle once the refusal arrives.
    EXPECT_TRUE(s.server->waitFor([&] { return s.server->window().remoteState == RemoteIdle; }));
    EXPECT_TRUE(s.server->logged("远程客户端拒绝连接..."));
    EXPECT_TRUE(s.server->logged("连接失败..."));
    EXPECT_TRUE(s.client->logged("拒绝远程服务器连接..."));
    EXPECT_EQ(s.client->remoteState(), RemoteIdle);
    s.server->run([&] {
        EXPECT_EQ(s.server->window().searchCount, 0);
        // A refused attempt leaves no accept-wait timer running and no session socket.
        EXPECT_FALSE(s.server->loop().timerActive(kTimerAcceptWait));
        EXPECT_FALSE(s.server->window().remoteLayer->sessionEndpoint.hasSocket());
    });
}

TEST(SessionHandshake, NoAnswerWithinSixtySeconds) {
    SessionLab s({});
    REQUIRE_LAB(s);
    // The client answers the search, then hears nothing more.
    s.client->run([&] { s.client->rig().backend.queueMessageBoxAnswer(ui::IdYes); });
    ASSERT_TRUE(s.search());
    // Stopped after the search, so the connect request is never heard and no answer ever comes.
    s.client->run([&] { s.client->window().remoteLayer->discoveryEndpoint.stopReceiver(); });
    // With autoAdvance off the server's clock moves only through advance(), so the timeout can be
    // hit to the millisecond.
    s.server->autoAdvance = false;
    s.server->run([&] {
        ui::HeadlessDialog* list = s.server->rig().backend.findDialog(kListDialog);
        EXPECT_TRUE(list->selectItem(kListControl, 0));
        EXPECT_TRUE(list->click(ui::IdOk));
        EXPECT_EQ(s.server->window().remoteState, RemoteWaitAccept);
        // Advancing 10 ms short of kAcceptWaitMs keeps the server waiting; with a sixty-second
        // wait that is 59990 ms, and only the last 10 ms fire the timeout.
        s.server->loop().advance(kAcceptWaitMs - 10);
        EXPECT_EQ(s.server->window().remoteState, RemoteWaitAccept);
        s.server->loop().advance(10);
        EXPECT_EQ(s.server->window().remoteState, RemoteIdle);
        // The timeout clears the search count and closes the session socket, as the refusal does.
        EXPECT_EQ(s.server->window().searchCount, 0);
        EXPECT_FALSE(s.server->window().remoteLayer->sessionEndpoint.hasSocket());
    });
    EXPECT_TRUE(s.server->logged("远程客户端无反应..."));
}

TEST(SessionHandshake, TheAcceptingClientGetsNoEcho) {
    SessionLab s({});
    REQUIRE_LAB(s);
    // The server's session port is gone when the accept comes.
    s.client->run([&] { s.client->rig().backend.queueMessageBoxAnswer(ui::IdYes); });
    ASSERT_TRUE(s.search());
    s.server->run([&] {
        ui::HeadlessDialog* list = s.server->rig().backend.findDialog(kListDialog);
        // The request goes out on the list's OK; the session socket closes
        // before the client's accept can be read.
        auto& endpoint = s.server->window().remoteLayer->sessionEndpoint;
        EXPECT_TRUE(list->selectItem(kListControl, 0));
        EXPECT_TRUE(list->click(ui::IdOk));
        // Closed in the same run() as the click, so the server's loop cannot read the client's
        // accept before the socket is gone.
        endpoint.close();
    });
    // Having accepted and heard nothing back, the client logs its no-response line and returns to
    // idle without ever logging the connected line.
    EXPECT_TRUE(s.client->waitFor([&] { return s.client->rig().logHas("服务器无响应..."); }));
    s.client->run([&] {
        EXPECT_EQ(s.client->window().remoteState, RemoteIdle);
        EXPECT_FALSE(s.client->window().remoteLayer->sessionEndpoint.hasSocket());
        EXPECT_FALSE(s.client->rig().logHas("已连接远程服务器..."));
    });
}

TEST(SessionHandshake, ASecondRequestWhileTheQuestionIsOnScreenIsRefused) {
    SessionLab s({});
    REQUIRE_LAB(s);
    // Set inside the handler and read after connect() returns.
    bool refused = false;
    s.client->run([&] {
        // The handler runs while the client's question is shown modally, and its return value is
        // the answer given.
        s.client->rig().backend.setMessageBoxHandler([&](const ui::MessageBoxRecord&) {
            // Another PC asks while the operator reads the question.
            s.forge(kClientPeer, remote::kDiscoveryPort,
                    remote::encodePeer(PeerKind::ConnectRequest));
            // Pumping the client's loop for 300 ms inside the modal handler lets it handle the
            // datagram while the question is up.
            s.client->rig().loop.pumpFor(300);
            uint8_t buffer[64];
            // Waits up to 1 s for the client's answer to the forger; a failed receive parses zero
            // bytes, m is empty and refused stays false.
            const int n = s.forger.receive(buffer, int(sizeof buffer), 1000);
            auto m = remote::parsePeer(buffer, n > 0 ? n : 0);
            refused = m && m->kind == PeerKind::Refuse;
            return ui::IdYes;
        });
    });
    // The client accepts through the handler above, which returns Yes.
    ASSERT_TRUE(s.connect(true, false));
    EXPECT_TRUE(refused);
    s.client->run([&] {
        // One question only.
        EXPECT_EQ(s.client->rig().backend.messageBoxes().size(), 1u);
    });
}

TEST(SessionHandshake, TheClientEndsTheSessionAndExitTellsThePeer) {
    SessionLab s({});
    REQUIRE_LAB(s);
    ASSERT_TRUE(s.connect());
    // The same helper as in the first test, used now from the client's side.
    s.disconnectFrom(*s.client);

    // Closing the window in a session tells the peer first.
    ASSERT_TRUE(s.connect());
    // closeBox closes the server's window during a session; the client still learns of it, which
    // shows the peer message goes out before the window closes.
    s.server->run([&] { EXPECT_TRUE(s.server->dialog().closeBox()); });
    // The client reaches idle and logs the line for a peer that ended the session.
    EXPECT_TRUE(s.client->waitFor([&] { return s.client->window().remoteState == RemoteIdle; }));
    EXPECT_TRUE(s.client->logged("远程端断开连接!!"));
}

TEST(SessionHandshake, TheRightButtonGestureDoesNothingDuringASearchOrASession) {
    SessionLab s({});
    REQUIRE_LAB(s);
    // Counts the settings dialogs opened across the whole test; only the idle right click may add
    // one.
    int opened = 0;
    s.server->run([&] {
        // The handler cancels at once, so the modal returns inside rightClick and the count can be
        // checked right after it.
        s.server->rig().backend.onModal(kServerSettingsDialog, [&](ui::HeadlessDialog& d) {
            ++opened;
            EXPECT_TRUE(d.click(ui::IdCancel));
        });
        // A right click at (10, 10) on the toolbar while idle opens the settings.
        s.server->dialog().rightClick(10, 10, kToolbar);
        EXPECT_EQ(opened, 1);  // idle: the settings
        // The remote button starts a search, and the second press below cancels it.
        EXPECT_TRUE(s.server->dialog().clickTool(kCmdRemote));
        s.server->dialog().rightClick(10, 10, kToolbar);
        EXPECT_EQ(opened, 1);                                   // searching
        EXPECT_TRUE(s.server->dialog().clickTool(kCmdRemote));  // cancelled
    });
    ASSERT_TRUE(s.connect());
    for (SessionPc* pc : {s.server.get(), s.client.get()}) {
        pc->run([&] {
            // During the session the handler only counts; any open on either PC would push opened
            // above 1.
            pc->rig().backend.onModal(kServerSettingsDialog,
                                      [&](ui::HeadlessDialog&) { ++opened; });
            pc->dialog().rightClick(10, 10, kToolbar);
        });
    }
    EXPECT_EQ(opened, 1);
}

TEST(SessionHandshake, DatagramsForgedByAThirdPcChangeNothing) {
    SessionLab s({});
    REQUIRE_LAB(s);
    ASSERT_TRUE(s.connect());
    // The client's session port is not fixed, so it is read from the lab to forge to it.
    const uint16_t clientPort = s.clientSessionPort();
    // Three rounds of the same six forged datagrams, from the third PC to both session ports and
    // to the client's discovery port.
    for (int round = 0; round < 3; ++round) {
        s.forge(kServerPeer, remote::kSessionPort, remote::encodePeer(PeerKind::Disconnect));
        s.forge(kClientPeer, clientPort, remote::encodePeer(PeerKind::Disconnect));
        s.forge(kServerPeer, remote::kSessionPort,
                remote::encodePeerText(PeerKind::LogText, "@255000000伪造的消息"));
        s.forge(kServerPeer, remote::kSessionPort, remote::encodePeer(PeerKind::VerdictGood));
        s.forge(kClientPeer, clientPort, remote::encodePeerText(PeerKind::ModelName, "FAKE"));
        // Nor does the discovery port take a connect request in a session.
        s.forge(kClientPeer, remote::kDiscoveryPort, remote::encodePeer(PeerKind::ConnectRequest));
    }
    // The datagrams are forged from the test thread; the 300 ms sleep lets both loops take them
    // before the checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Neither state changes, so no forged disconnect was taken.
    EXPECT_EQ(s.server->remoteState(), RemoteServer);
    EXPECT_EQ(s.client->remoteState(), RemoteClient);
    for (SessionPc* pc : {s.server.get(), s.client.get()}) {
        pc->run([&] {
            EXPECT_FALSE(pc->rig().logHas("远程端断开连接!!"));
            EXPECT_FALSE(pc->rig().logHas("伪造的消息"));
            EXPECT_FALSE(pc->rig().logHas("FAKE"));
        });
    }
    // The client's only message box is still the one connect question; the forged connect request
    // asked nothing.
    s.client->run([&] { EXPECT_EQ(s.client->rig().backend.messageBoxes().size(), 1u); });
}

}  // namespace
}  // namespace bx::app::test
