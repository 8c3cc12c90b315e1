// The server's side of a remote session (connect, attach, transfer, follow
// the client) against a scripted client in another network namespace.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fake_client.h"
#include "link/frames.h"
#include "link/job_messages.h"
#include "netlab.h"
#include "remote/server_session.h"
#include "sealed_data.h"

namespace bx::remote::test {
namespace {

using Clock = std::chrono::steady_clock;

// Collects what the session's hooks report, each in arrival order: local log lines, lines relayed
// from the client, and the totals carried by job messages.
struct Seen {
    std::vector<std::string> log, remote;
    std::vector<uint32_t> totals;
    // Matches whole lines only; a line that merely contains text does not count.
    bool logged(const std::string& text) const {
        for (const auto& l : log)
            if (l == text) return true;
        return false;
    }
};

// Three namespaces: the server runs in 0, the scripted client in 1, and 2 plays a third PC that
// sends forged datagrams.
struct ServerLab : ::testing::Test {
    NetLab lab{3};
    Seen seen;
    // A negative value also makes the chooser fill in a reason; the table below expects
    // ServerNoChoice for it.
    int choice = 0;  // what the chooser answers among several
    // Each session serve builds is given these times, so a test changes a wait by setting a field
    // before calling serve.
    ServerTimes times;

    // Every test needs the namespaces; without them the test stops here and prints the lab's
    // reason.
    void SetUp() override { ASSERT_TRUE(lab.ok()) << lab.why(); }

    // The lambdas capture this, so the hooks live only as long as the fixture; serve builds and
    // ends its session within one call.
    ServerHooks hooks() {
        ServerHooks h;
        h.log = [this](std::string_view t) { seen.log.emplace_back(t); };
        h.remoteLog = [this](std::string_view t) { seen.remote.emplace_back(t); };
        h.job = [this](uintptr_t kind, intptr_t value) {
            // Only total-size job messages are kept, narrowed to 32 bits; other kinds are dropped.
            if (kind == link::JobMsgTotal) seen.totals.push_back(uint32_t(value));
        };
        // The offered device list is ignored; the answer is whatever the test put in choice.
        h.choose = [this](const std::vector<DeviceId>&, std::string* why) {
            if (choice < 0) *why = "choice refused";
            return choice;
        };
        return h;
    }

    // Runs the server in namespace 0 against the client at peer 1: connect,
    // attach, and (with data) the transfer. The first result that is not Ok.
    int serve(const std::vector<uint8_t>& data, uint32_t jobType = link::JobSendProjectNet,
              DeviceId* attached = nullptr) {
        // Stays -1 only if the lambda does not run.
        int result = -1;
        lab.inside(0, [&] {
            ServerSession session(hooks(), times);
            result = session.connect({lab.address(1), kDiscoveryPort});
            // Zero-initialised, so a failed attach still hands the caller a defined id.
            DeviceId id{};
            if (result == ServerOk) result = session.attach(&id);
            // Written back even when connect or attach failed.
            if (attached) *attached = id;
            if (result == ServerOk) session.sendModelName("UPD78F0500");
            // Empty data skips the transfer, so serve({}) exercises only connect and attach.
            if (result == ServerOk && !data.empty())
                result = session.transfer(jobType, Bytes(data));
            // Called on every path, so a session that failed part way still ends with a
            // disconnect; several tests check client.disconnected.
            session.disconnect();
        });
        return result;
    }
};

TEST_F(ServerLab, ProjectSealedForTheClientsProgrammerIsVerified) {
    ClientScript script;
    script.programmers = {programmer(1)};
    FakeClient client(lab, 1, script);
    // Sealed for the same device id the client offers, so the client's check passes; 5000 is the
    // project size, which reappears in both totals.
    const auto project = sim::test::sealedProject(programmer(1).data(), 5000);
    DeviceId attached{};
    EXPECT_EQ(serve(project, link::JobSendProjectNet, &attached), ServerOk);
    ASSERT_TRUE(client.waitDone(5000));
    EXPECT_EQ(attached, programmer(1));
    EXPECT_EQ(client.model, "UPD78F0500");
    EXPECT_EQ(client.transferType, uint32_t(link::JobSendProjectNet));
    EXPECT_TRUE(client.received == project);
    EXPECT_TRUE(client.disconnected);
    EXPECT_TRUE(seen.logged("已连接远程客户端..."));
    EXPECT_TRUE(seen.logged("已连接:5758595A5B5C5D5E5F606162"));
    EXPECT_EQ(seen.remote, (std::vector<std::string>{"下载初始化...", "@000255000操作成功!!"}));
    // The send job's total, then the client's.
    EXPECT_EQ(seen.totals, (std::vector<uint32_t>{5000, 5000}));
}

TEST_F(ServerLab, FirmwareGoesAsJob179AndTheClientChecksIt) {
    ClientScript script;
    script.programmers = {programmer(2)};
    FakeClient client(lab, 1, script);
    EXPECT_EQ(
        serve(sim::test::sealedFirmware(programmer(2).data(), 4096), link::JobSendFirmwareNet),
        ServerOk);
    ASSERT_TRUE(client.waitDone(5000));
    EXPECT_EQ(client.transferType, uint32_t(link::JobSendFirmwareNet));
    EXPECT_EQ(client.verdict, int(link::CodeVerified));
    EXPECT_EQ(seen.remote.back(), "固件升级完成!!");
}

TEST_F(ServerLab, FirmwareUpdateWhoseProgrammerDoesNotComeBackFails) {
    ClientScript script;
    script.programmers = {programmer(2)};
    // The programmer never reappears after the update; the server waits for it and ends with a
    // client-side failure.
    script.updateCompletes = false;
    FakeClient client(lab, 1, script);
    EXPECT_EQ(
        serve(sim::test::sealedFirmware(programmer(2).data(), 4096), link::JobSendFirmwareNet),
        ServerFailedOnClient);
    EXPECT_EQ(seen.remote.back(), "固件升级失败!!");
}

TEST_F(ServerLab, ChoiceAmongSeveralProgrammers) {
    ClientScript script;
    script.programmers = {programmer(1), programmer(2), programmer(3)};
    FakeClient client(lab, 1, script);
    // A zero-based index into the offered list: 2 picks the third programmer, which attach then
    // reports.
    choice = 2;
    DeviceId attached{};
    EXPECT_EQ(serve({}, link::JobSendProjectNet, &attached), ServerOk);
    ASSERT_TRUE(client.waitDone(5000));
    EXPECT_EQ(client.chosen, 2);
    EXPECT_EQ(attached, programmer(3));
}

// One row of the failure table: client behaviour, the chooser's answer, the device the project is
// sealed for, the expected result and an optional local log line.
struct Failure {
    const char* name;
    ClientScript script;
    int choice;
    DeviceId sealedFor;  // the project's identity
    int expected;
    const char* logged;  // a line the server logs, or null
};

TEST_F(ServerLab, FailuresEndWithTheirReason) {
    // Each row starts from a client offering only programmer(1) and applies the row's change to
    // it.
    const auto with = [](auto change) {
        ClientScript s;
        s.programmers = {programmer(1)};
        change(s);
        return s;
    };
    const Failure cases[] = {
        {"refused", with([](ClientScript& s) { s.answer = ClientScript::RefuseRequest; }), 0,
         programmer(1), ServerRefused, "远程客户端拒绝连接..."},
        {"no programmer", with([](ClientScript& s) { s.programmers.clear(); }), 0, programmer(1),
         ServerNoProgrammer, "客户端无编程器链接!!"},
        {"no choice among several", with([](ClientScript& s) {
             s.programmers = {programmer(1), programmer(2)};
         }),
         -1, programmer(1), ServerNoChoice, "连接失败!!"},
        {"sealed for another programmer", with([](ClientScript&) {}), 0, programmer(4),
         ServerUnusable, "@255000000校验失败!!!"},
        {"client's job failed", with([](ClientScript& s) { s.succeed = false; }), 0, programmer(1),
         ServerFailedOnClient, nullptr},
        {"no job end", with([](ClientScript& s) { s.endJob = false; }), 0, programmer(1),
         ServerTimedOut, "客户端操作超时..."},
        {"client leaves", with([](ClientScript& s) { s.leaveAfterVerdict = true; }), 0,
         programmer(1), ServerDisconnected, "远程端断开连接!!"},
    };
    // A 1.5 s wait for the job's end lets the "no job end" row time out quickly; set before the
    // loop, and each serve passes these times to its new session.
    times.jobEndMs = 1500;
    times.acceptMs = 5000;
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per row, so logged() cannot match a line left by an earlier row.
        seen = {};
        choice = c.choice;
        FakeClient client(lab, 1, c.script);
        // serve returns the first result that is not Ok, so each expected code names the step that
        // failed.
        EXPECT_EQ(serve(sim::test::sealedProject(c.sealedFor.data(), 3000)), c.expected);
        if (c.logged) {
            EXPECT_TRUE(seen.logged(c.logged)) << c.logged;
        }
        // Every result code the table uses must have a non-empty description.
        EXPECT_NE(std::string(serverResultText(c.expected)), "");
    }
}

TEST_F(ServerLab, ForgedSuccessFromAThirdPcChangesNothing) {
    // The client's job fails; a third PC meanwhile claims success, the job's
    // end and a disconnect to the server's session port.
    ClientScript script;
    script.programmers = {programmer(1)};
    script.succeed = false;
    FakeClient client(lab, 1, script);
    NetEndpoint forger;
    // The forger is opened inside namespace 2, so its datagrams come from the third PC's address.
    ASSERT_TRUE(lab.inside(2, [&] { EXPECT_EQ(forger.open(0), 1); }));
    std::atomic<bool> stop{false};
    // Repeats every 2 ms for the whole session, so forged datagrams arrive during connect, attach
    // and the transfer alike.
    std::thread flood([&] {
        const Bytes forged[] = {encodePeerText(PeerKind::LogText, "@000255000操作成功!!"),
                                encodePeerText(PeerKind::LogText, "forged"),
                                encodePeer(PeerKind::JobEnded), encodePeer(PeerKind::Disconnect)};
        while (!stop) {
            for (const Bytes& f : forged)
                forger.sendTo(lab.address(0), kSessionPort, f.data(), int(f.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The client's real failure has to decide the result, even with a forged success and a forged
    // disconnect arriving during the session.
    EXPECT_EQ(serve(sim::test::sealedProject(programmer(1).data(), 3000)), ServerFailedOnClient);
    stop = true;
    flood.join();
    // Only the client's two lines were relayed; neither forged text appears.
    EXPECT_EQ(seen.remote, (std::vector<std::string>{"下载初始化...", "@255000000操作失败!!"}));
    ASSERT_TRUE(client.waitDone(5000));
    EXPECT_TRUE(client.disconnected);
}

TEST_F(ServerLab, NobodyAnsweringEndsWithinTheWait) {
    ClientScript script;
    script.answer = ClientScript::IgnoreRequest;
    FakeClient client(lab, 1, script);
    times.acceptMs = 1500;
    const auto start = Clock::now();
    EXPECT_EQ(serve({}), ServerNoAnswer);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The lower bound sits a little under the 1.5 s wait; the upper bound fails a session that
    // waits much longer than acceptMs.
    EXPECT_GE(seconds, 1.4);
    EXPECT_LT(seconds, 5.0);
    // The request reached the client, so the result comes from the unanswered wait and not from a
    // lost request.
    EXPECT_TRUE(client.requested);
    EXPECT_TRUE(seen.logged("远程客户端无反应..."));
}

TEST_F(ServerLab, AnAcceptFromAnotherPcIsNoAnswer) {
    // The third PC forges an accept to the session port; the client asked
    // stays silent.
    ClientScript script;
    script.answer = ClientScript::IgnoreRequest;
    FakeClient client(lab, 1, script);
    NetEndpoint forger;
    ASSERT_TRUE(lab.inside(2, [&] { EXPECT_EQ(forger.open(0), 1); }));
    std::atomic<bool> stop{false};
    // A forged accept every 20 ms; the result must still be ServerNoAnswer, because the accept
    // does not come from the client that was asked.
    std::thread flood([&] {
        const Bytes accept = encodePeer(PeerKind::Accept);
        while (!stop) {
            forger.sendTo(lab.address(0), kSessionPort, accept.data(), int(accept.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    times.acceptMs = 1000;
    EXPECT_EQ(serve({}), ServerNoAnswer);
    stop = true;
    flood.join();
}

}  // namespace
}  // namespace bx::remote::test
