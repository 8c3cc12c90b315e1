// Discovery between PCs in their own network namespaces, with real
// broadcasts over veth links and a bridge. Each PC's timers run on its own
// virtual clock; datagrams travel in real time.
#include "remote/discovery.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "netlab.h"
#include "platform/headless_loop.h"
#include "remote/peer_messages.h"

namespace bx::remote {
namespace {

using test::NetLab;

// One PC: its window loop, its discovery endpoint on 7730 and what its
// window would show.
struct Pc {
    HeadlessLoop loop;
    NetEndpoint endpoint;
    std::unique_ptr<Discovery> discovery;
    std::string name;
    std::vector<std::string> logs;
    std::vector<std::string> rows;
    // Set by the hooks and never reset, so a test sees whether the event happened at any time.
    bool listShown = false, ended = false, hidden = false;

    Pc(const NetLab& lab, int peer, std::string ownName) : name(std::move(ownName)) {
        // Opening the endpoint inside the peer's namespace puts the socket on that PC's link. The
        // expectation requires open() to return 1.
        EXPECT_TRUE(lab.inside(peer, [&] { EXPECT_EQ(endpoint.open(kDiscoveryPort), 1); }));
        DiscoveryHooks hooks;
        hooks.log = [this](std::string_view t) { logs.emplace_back(t); };
        hooks.showList = [this] {
            listShown = true;
            // Each showing of the list starts empty, so rows holds only what addRow sent since the
            // last showList.
            rows.clear();
        };
        hooks.addRow = [this](const FoundClient& c, int n) {
            rows.push_back(std::to_string(n) + " " + dottedAddress(c.address.ip) + " " + c.name);
        };
        hooks.searchEnded = [this] { ended = true; };
        hooks.hideList = [this] { hidden = true; };
        discovery = std::make_unique<Discovery>(loop, endpoint, hooks);
        setNetworkHandler(loop,
                          [this](const NetDatagram& d) { discovery->handleDatagram(d, name); });
        endpoint.startReceiver(kDiscoveryPort, loop);
    }
    // The endpoint is closed in the body, before any member, including discovery, is destroyed.
    ~Pc() { endpoint.close(); }
};

struct DiscoveryTest : ::testing::Test {
    std::unique_ptr<NetLab> lab;
    void makeLab(int peers) {
        lab = std::make_unique<NetLab>(peers);
        ASSERT_TRUE(lab->ok()) << lab->why();
    }
    // Lets datagrams travel and every PC handle them, in real time.
    static void settle(std::initializer_list<Pc*> pcs, int rounds = 6) {
        // Each round pumps every PC for 25 ms in turn, so a datagram sent while one PC pumps is
        // handled by the next PC in the same or the following round.
        for (int i = 0; i < rounds; ++i)
            for (Pc* pc : pcs) pc->loop.pumpFor(25);
    }
};

// A listener that counts the search requests reaching its namespace.
struct RequestCounter {
    // Ignores every datagram that does not parse or is not a search request.
    HeadlessLoop loop;
    NetEndpoint endpoint;
    int requests = 0;
    RequestCounter(const NetLab& lab, int peer) {
        EXPECT_TRUE(lab.inside(peer, [&] { EXPECT_EQ(endpoint.open(kDiscoveryPort), 1); }));
        setNetworkHandler(loop, [this](const NetDatagram& d) {
            auto m = parsePeer(d.data, d.length);
            if (m && m->kind == PeerKind::SearchRequest) ++requests;
        });
        endpoint.startReceiver(kDiscoveryPort, loop);
    }
    bool waitFor(int n) {
        // Returns false if n requests have not arrived within the 3000 given to runUntil.
        return loop.runUntil([&] { return requests >= n; }, 3000);
    }
};

TEST_F(DiscoveryTest, FiveBroadcastsFiveSecondsApartThenTheSearchEnds) {
    makeLab(2);
    Pc server(*lab, 0, "SERVER");
    RequestCounter counter(*lab, 1);
    // Each search goes to 255.255.255.255 and to the link's 10.77.0.255.
    constexpr int kCopies = 2;
    // The first search goes out at once, and each later one 5000 ms of virtual time after the
    // previous one. After search n the counter must hold n×kCopies.
    server.discovery->startSearch();
    EXPECT_EQ(server.logs, (std::vector<std::string>{"在网络中搜索编程器..."}));
    ASSERT_TRUE(counter.waitFor(kCopies));
    for (int n = 2; n <= 5; ++n) {
        // One millisecond short of the next search: pumping the counter for 100 ms must show no
        // new request.
        server.loop.advance(4999);
        counter.loop.pumpFor(100);
        EXPECT_EQ(counter.requests, (n - 1) * kCopies) << "early at " << server.loop.tickMs();
        server.loop.advance(1);
        ASSERT_TRUE(counter.waitFor(n * kCopies)) << "at " << server.loop.tickMs();
        EXPECT_EQ(server.discovery->searchCount(), n);
    }
    EXPECT_EQ(server.loop.tickMs(), 20000u);
    // After the fifth search, a further 5000 ms with no replies ends the search. The count drops
    // to 0, the no-result message is logged, and the search timer stops.
    server.loop.advance(4999);
    EXPECT_TRUE(server.discovery->searching());
    server.loop.advance(1);
    counter.loop.pumpFor(200);
    EXPECT_EQ(counter.requests, 5 * kCopies);
    // Nothing answered: the search is over and said so.
    EXPECT_EQ(server.discovery->searchCount(), 0);
    EXPECT_EQ(server.logs.back(), "未搜到编程器!!");
    EXPECT_FALSE(server.loop.timerActive(kTimerSearch));
}

TEST_F(DiscoveryTest, RepliesFromOneClientMakeOneRowAndTheSameNameElsewhereAnother) {
    makeLab(3);
    Pc server(*lab, 0, "SERVER");
    Pc a(*lab, 1, "车间");
    Pc b(*lab, 2, "车间");
    server.discovery->startSearch();
    for (int i = 0; i < 5; ++i) {
        // Each round lets the replies to one search arrive before the server's clock moves to the
        // next search.
        settle({&server, &a, &b});
        server.loop.advance(5000);
    }
    settle({&server, &a, &b});
    ASSERT_EQ(server.discovery->found().size(), 2u);
    EXPECT_TRUE(server.listShown);
    std::vector<std::string> rows = server.rows;
    // Rows are sorted on the text after the two-character "n " prefix, since the number depends on
    // which reply arrived first. This assumes one-digit row numbers.
    std::sort(rows.begin(), rows.end(),
              [](const std::string& x, const std::string& y) { return x.substr(2) < y.substr(2); });
    EXPECT_EQ(rows[0].substr(2), "10.77.0.2 车间");
    EXPECT_EQ(rows[1].substr(2), "10.77.0.3 车间");
    for (const FoundClient& c : server.discovery->found()) {
        EXPECT_EQ(c.how, kFoundBySearch);
        EXPECT_EQ(c.address.port, kDiscoveryPort);
    }
    // Five searches, two clients, two rows; the search ended with results.
    EXPECT_EQ(server.discovery->searchCount(), kSearchOver);
    EXPECT_TRUE(server.ended);
    EXPECT_EQ(server.logs.back(), "搜索结束!!");
}

TEST_F(DiscoveryTest, AnAnnouncementFollowedByASearchReplyLeavesOneEntryFoundBySearch) {
    makeLab(2);
    Pc server(*lab, 0, "SERVER");
    Pc client(*lab, 1, "LINE-7");
    server.discovery->startSearch();
    // The client has the search request queued but has not handled it yet.
    client.discovery->announce(lab->dotted(0), client.name);
    ASSERT_TRUE(server.loop.runUntil([&] { return !server.discovery->found().empty(); }, 3000));
    EXPECT_EQ(server.discovery->found()[0].how, kFoundByAnnounce);
    settle({&client, &server});
    ASSERT_EQ(server.discovery->found().size(), 1u);
    EXPECT_EQ(server.discovery->found()[0].how, kFoundBySearch);
    EXPECT_EQ(server.discovery->found()[0].name, "LINE-7");
    EXPECT_EQ(server.rows.size(), 1u);
}

TEST_F(DiscoveryTest, APcThatIsSearchingDoesNotAnswerAndAnswersAgainAfterItsSearch) {
    makeLab(3);
    Pc first(*lab, 0, "FIRST");
    Pc second(*lab, 1, "SECOND");
    Pc third(*lab, 2, "THIRD");
    second.discovery->startSearch();
    // The second PC is searching when the first one starts, so only the third answers the first.
    settle({&first, &second, &third});
    first.discovery->startSearch();
    settle({&first, &second, &third});
    // The third (idle) answers the first; the second (searching) does not.
    ASSERT_EQ(first.discovery->found().size(), 1u);
    EXPECT_EQ(first.discovery->found()[0].name, "THIRD");
    // The second's search ends with the third found; then it answers again.
    second.loop.advance(25000);
    ASSERT_EQ(second.discovery->searchCount(), kSearchOver);
    // The first PC's next search picks up the second PC as a new entry after the third.
    first.loop.advance(5000);
    settle({&first, &second, &third});
    ASSERT_EQ(first.discovery->found().size(), 2u);
    EXPECT_EQ(first.discovery->found()[1].name, "SECOND");
}

TEST_F(DiscoveryTest, ASearchFromThisHostIsNotAnswered) {
    makeLab(2);
    Pc idle(*lab, 0, "SELF");
    Pc other(*lab, 1, "OTHER");
    // A second program on the first PC searches from a port of its own.
    HeadlessLoop loop;
    NetEndpoint searcher;
    ASSERT_TRUE(lab->inside(0, [&] { EXPECT_EQ(searcher.open(0), 1); }));
    std::set<std::string> answers;
    setNetworkHandler(loop, [&](const NetDatagram& d) {
        auto m = parsePeer(d.data, d.length);
        if (m && m->kind == PeerKind::SearchReply) answers.insert(m->text());
    });
    searcher.startReceiver(0, loop);
    const Bytes request = encodePeer(PeerKind::SearchRequest);
    ASSERT_EQ(searcher.broadcast(kDiscoveryPort, request.data(), int(request.size())), 1);
    for (int i = 0; i < 6; ++i) {
        settle({&idle, &other}, 1);
        loop.pumpFor(25);
    }
    // The PC in the same namespace as the searcher stays silent; only the other namespace answers.
    EXPECT_EQ(answers, (std::set<std::string>{"OTHER"}));
    searcher.close();
}

TEST_F(DiscoveryTest, CancelDropsTheListAndStopKeepsIt) {
    makeLab(2);
    Pc server(*lab, 0, "SERVER");
    Pc client(*lab, 1, "LINE");
    server.discovery->startSearch();
    settle({&server, &client});
    ASSERT_EQ(server.discovery->found().size(), 1u);
    // Stopping keeps the list and reports the end as a finished search. Cancelling empties the
    // list, hides it and resets the count to 0.
    server.discovery->stopSearchKeepingList();
    EXPECT_EQ(server.discovery->searchCount(), kSearchOver);
    EXPECT_EQ(server.discovery->found().size(), 1u);
    EXPECT_TRUE(server.ended);
    EXPECT_EQ(server.logs.back(), "搜索结束!!");
    EXPECT_FALSE(server.loop.timerActive(kTimerSearch));
    // Answers again, as after a search that ended with results.
    client.discovery->startSearch();
    settle({&server, &client});
    EXPECT_EQ(client.discovery->found().size(), 1u);

    server.discovery->cancelSearch();
    EXPECT_EQ(server.discovery->searchCount(), 0);
    EXPECT_TRUE(server.discovery->found().empty());
    EXPECT_TRUE(server.hidden);
    EXPECT_EQ(server.logs.back(), "取消搜索...");
}

TEST_F(DiscoveryTest, AnnouncementsGoOnlyToAConfiguredServerWhileNoSearchRuns) {
    makeLab(2);
    // What reaches port 7730 in the server's namespace.
    RequestCounter server(*lab, 0);
    Pc client(*lab, 1, "LINE");
    int announcements = 0;
    // Replaces the counter's handler, so only announcements carrying the name "LINE" are counted.
    setNetworkHandler(server.loop, [&](const NetDatagram& d) {
        auto m = parsePeer(d.data, d.length);
        if (m && m->kind == PeerKind::Announce && m->text() == "LINE") ++announcements;
    });
    // No announcement may leave for an empty target, for a target that is not an address, or while
    // the client's own search runs. Only the last call, after cancelSearch, counts.
    client.discovery->announce("", client.name);
    client.discovery->announce("not an address", client.name);
    client.discovery->startSearch();
    client.discovery->announce(lab->dotted(0), client.name);
    client.discovery->cancelSearch();
    client.discovery->announce(lab->dotted(0), client.name);
    server.loop.pumpFor(200);
    EXPECT_EQ(announcements, 1);
}

}  // namespace
}  // namespace bx::remote

namespace bx::remote {
namespace {

// The command-line search as a program in its own namespace.
TEST_F(DiscoveryTest, CommandLineSearchListsRepliesAndAnnouncements) {
    // The command-line program runs inside namespace 0 through lab->exec(0). Its stderr is
    // dropped, and pclose returns its wait status.
    makeLab(3);
    Pc a(*lab, 1, "线体A");
    // The second client is busy elsewhere: it only announces itself.
    NetEndpoint announcer;
    ASSERT_TRUE(lab->inside(2, [&] { EXPECT_EQ(announcer.open(0), 1); }));

    std::atomic<bool> done{false};
    std::string output;
    int status = -1;
    std::thread cli([&] {
        const std::string command =
            lab->exec(0) + BRAXO_CLI_PATH + " remote search --seconds 2 2>/dev/null";
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p)) output += buffer;
            status = ::pclose(p);
        }
        done = true;
    });
    // Pumps the client for up to 700 ms so it answers the program's search while the program is
    // still listening.
    a.loop.runUntil([&] { return done.load(); }, 700);
    const Bytes announce = encodePeerText(PeerKind::Announce, "线体B");
    // The announcement goes straight to namespace 0's address on 7730. The program lists it after
    // the search reply, with "announcement" as how it was found.
    announcer.sendTo(lab->address(0), kDiscoveryPort, announce.data(), int(announce.size()));
    // Keeps the client pumping until the program exits after its 2 seconds, at most 10000 ms.
    a.loop.runUntil([&] { return done.load(); }, 10000);
    cli.join();
    EXPECT_EQ(output,
              "1  10.77.0.2  线体A  search reply\n"
              "2  10.77.0.3  线体B  announcement\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Nobody there: exit status 1 and no lines.
    a.endpoint.close();
    output.clear();
    done = false;
    cli = std::thread([&] {
        const std::string command =
            lab->exec(0) + BRAXO_CLI_PATH + " remote search --seconds 1 2>/dev/null";
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p)) output += buffer;
            status = ::pclose(p);
        }
        done = true;
    });
    cli.join();
    EXPECT_EQ(output, "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

}  // namespace
}  // namespace bx::remote
