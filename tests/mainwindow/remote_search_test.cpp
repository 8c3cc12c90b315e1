// The remote button's search in the main window, with another PC in its
// own network namespace: the hidden list window, rows, cancel, the end of
// the search, the choice, answering searches and announcing.
#include <gtest/gtest.h>

#include <set>

#include "app/main_window_ids.h"
#include "app/main_window_remote.h"
#include "app/main_window_template.h"
#include "netlab.h"
#include "remote/peer_messages.h"
#include "window_rig.h"

namespace bx::app::test {
namespace {

using remote::Bytes;
using remote::NetDatagram;
using remote::PeerKind;

// Another PC: an endpoint on port 7730 that answers searches with its name
// and records the announcements and search replies it receives.
struct OtherPc {
    HeadlessLoop loop;
    remote::NetEndpoint endpoint;
    std::vector<std::string> announcements, replies;
    bool answer = true;

    OtherPc(const remote::test::NetLab& lab, int peer) {
        EXPECT_TRUE(lab.inside(peer, [&] { EXPECT_EQ(endpoint.open(remote::kDiscoveryPort), 1); }));
        remote::setNetworkHandler(loop, [this](const NetDatagram& d) {
            auto m = remote::parsePeer(d.data, d.length);
            if (!m) return;
            if (m->kind == PeerKind::SearchRequest && answer) {
                const Bytes r = remote::encodePeerText(PeerKind::SearchReply, "线体2");
                d.endpoint->reply(r.data(), int(r.size()));
            }
            if (m->kind == PeerKind::Announce) announcements.push_back(m->text());
            if (m->kind == PeerKind::SearchReply) replies.push_back(m->text());
        });
        endpoint.startReceiver(remote::kDiscoveryPort, loop);
    }
};

// Both PCs handle what arrived, in real time.
void settle(WindowRig& rig, OtherPc& other) {
    for (int i = 0; i < 6; ++i) {
        rig.loop.pumpFor(25);
        other.loop.pumpFor(25);
    }
}

TEST(MainWindowRemote, SearchListCancelEndAndChoice) {
    remote::test::NetLab lab(2);
    ASSERT_TRUE(lab.ok()) << lab.why();
    const bool ran = lab.inside(0, [&] {
        WindowRig rig;
        rig.open();
        MainWindow& w = rig.window();
        ui::HeadlessDialog* list = rig.backend.findDialog(kListDialog);
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(list->caption(), "网络上的编程器列表");
        const std::vector<ui::ListColumn> columns = list->columns(kListControl);
        ASSERT_EQ(columns.size(), 4u);
        EXPECT_EQ(columns[1].title, "远程IP");
        EXPECT_EQ(columns[2].width, 180);
        OtherPc other(lab, 1);

        // Search: the first reply shows the list with its row.
        rig.newLog();
        ASSERT_TRUE(rig.dialog().clickTool(kCmdRemote));
        EXPECT_EQ(w.searchCount, 1);
        EXPECT_NE(rig.newLog().find("在网络中搜索编程器..."), std::string::npos);
        EXPECT_TRUE(rig.loop.timerActive(remote::kTimerSearch));
        settle(rig, other);
        EXPECT_TRUE(list->isVisible());
        ASSERT_EQ(list->rowCount(kListControl), 1);
        EXPECT_EQ(list->cell(kListControl, 0, 0), "1");
        EXPECT_EQ(list->cell(kListControl, 0, 1), "10.77.0.2");
        EXPECT_EQ(list->cell(kListControl, 0, 2), "线体2");
        EXPECT_EQ(list->cell(kListControl, 0, 3), "--");
        // The remote button blinks between images 8 and 0 while searching.
        rig.loop.advance(500);
        const int first = rig.dialog().toolImage(kToolbar, kCmdRemote);
        rig.loop.advance(500);
        const int second = rig.dialog().toolImage(kToolbar, kCmdRemote);
        EXPECT_EQ(std::set<int>({first, second}), std::set<int>({kImgRemote, kImgRemoteBlinkOn}));
        // The connect button refuses while searching.
        ASSERT_TRUE(rig.dialog().clickTool(kCmdConnect));
        EXPECT_NE(rig.newLog().find("正在网络搜索编程器"), std::string::npos);

        // Pressed again: cancelled, the list dropped and hidden.
        ASSERT_TRUE(rig.dialog().clickTool(kCmdRemote));
        EXPECT_EQ(w.searchCount, 0);
        EXPECT_FALSE(list->isVisible());
        EXPECT_NE(rig.newLog().find("取消搜索..."), std::string::npos);
        rig.loop.advance(1000);
        EXPECT_FALSE(rig.loop.timerActive(kTimerRemoteBlink));
        EXPECT_EQ(rig.dialog().toolImage(kToolbar, kCmdRemote), kImgRemote);

        // A search that runs its 25 s: over, "停止搜索" greyed, the choice handed on.
        ASSERT_TRUE(rig.dialog().clickTool(kCmdRemote));
        settle(rig, other);
        rig.loop.advance(25000);
        EXPECT_EQ(w.searchCount, remote::kSearchOver);
        EXPECT_NE(rig.newLog().find("搜索结束!!"), std::string::npos);
        EXPECT_FALSE(list->isEnabled(kListStopButton));
        std::string chosen;
        int entries = 0;
        w.remoteLayer->connect = [&](const remote::FoundClient& c, int n) {
            chosen = c.name + "@" + remote::dottedAddress(c.address.ip);
            entries = n;
        };
        ASSERT_TRUE(list->selectItem(kListControl, 0));
        ASSERT_TRUE(list->click(ui::IdOk));
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(chosen, "线体2@10.77.0.2");
        EXPECT_EQ(entries, 1);
        EXPECT_EQ(w.searchCount, 0);

        // "停止搜索" during a search keeps the rows; "取消" then drops them.
        ASSERT_TRUE(rig.dialog().clickTool(kCmdRemote));
        settle(rig, other);
        ASSERT_TRUE(list->click(kListStopButton));
        EXPECT_EQ(w.searchCount, remote::kSearchOver);
        EXPECT_TRUE(list->isVisible());
        EXPECT_EQ(list->rowCount(kListControl), 1);
        EXPECT_FALSE(rig.loop.timerActive(remote::kTimerSearch));
        // The close box is "取消".
        list->closeBox();
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(w.searchCount, 0);
        EXPECT_NE(rig.newLog().find("取消连接"), std::string::npos);
        EXPECT_NE(rig.backend.findDialog(kListDialog), nullptr);  // still there, hidden

        // While a job runs the button only says so.
        w.busy = true;
        ASSERT_TRUE(rig.dialog().clickTool(kCmdRemote));
        EXPECT_EQ(w.searchCount, 0);
        EXPECT_NE(rig.newLog().find("等待操作完成!!"), std::string::npos);
        w.busy = false;
    });
    EXPECT_TRUE(ran);
}

TEST(MainWindowRemote, AnIdleWindowAnswersSearchesAndAnnouncesItself) {
    remote::test::NetLab lab(2);
    ASSERT_TRUE(lab.ok()) << lab.why();
    const bool ran = lab.inside(0, [&] {
        WindowRig rig;
        rig.open();
        MainWindow& w = rig.window();
        w.remote.customerName = "装配线";
        OtherPc other(lab, 1);
        other.answer = false;
        const Bytes search = remote::encodePeer(PeerKind::SearchRequest);
        other.endpoint.broadcast(remote::kDiscoveryPort, search.data(), int(search.size()));
        settle(rig, other);
        ASSERT_FALSE(other.replies.empty());
        EXPECT_EQ(other.replies[0], "装配线");

        // Announcements go to the configured server with every presence tick.
        w.remote.address = lab.dotted(1);
        rig.loop.advance(kPresencePeriodMs);
        settle(rig, other);
        EXPECT_EQ(other.announcements, (std::vector<std::string>{"装配线"}));
        // Not while this PC searches itself.
        ASSERT_TRUE(rig.dialog().clickTool(kCmdRemote));
        rig.loop.advance(kPresencePeriodMs);
        settle(rig, other);
        EXPECT_EQ(other.announcements.size(), 1u);
    });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace bx::app::test
