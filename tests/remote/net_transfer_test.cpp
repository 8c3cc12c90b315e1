// Network transfer jobs on real sockets: byte-exact arrival, loss and
// duplication through a relay, a peer running the original procedures.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "link/frames.h"
#include "link/job_messages.h"
#include "link/programmer_link.h"
#include "lossy_relay.h"
#include "platform/window_loop.h"
#include "transfer_peer.h"

namespace bx::remote::test {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;

Bytes pattern(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = uint8_t(random());
    return out;
}

// A server and a client on loopback, talking through a relay.
struct RelayedPair {
    TransferPeer server, client;
    std::unique_ptr<LossyRelay> relay;
    RelayedPair(double loss, double duplication, uint32_t seed, bool literalServer = false,
                bool literalClient = false)
        : server(literalServer), client(literalClient) {
        EXPECT_EQ(server.endpoint.open(0), 1);
        EXPECT_EQ(client.endpoint.open(0), 1);
        relay = std::make_unique<LossyRelay>(NetAddress{kLoopback, server.endpoint.localPort()},
                                             NetAddress{kLoopback, client.endpoint.localPort()},
                                             loss, duplication, seed);
        server.endpoint.lockToPeer({kLoopback, relay->portForA()});
        client.endpoint.lockToPeer({kLoopback, relay->portForB()});
        client.listenAsClient();
    }
    // Sends data from server to client; the time both jobs took, or -1.
    double transfer(const Bytes& data, unsigned timeoutMs = 120000) {
        const auto start = std::chrono::steady_clock::now();
        server.sendAsServer(data);
        if (!server.waitEnded(timeoutMs) || !client.waitEnded(timeoutMs)) return -1;
        return secondsSince(start);
    }
};

void expectArrived(const TransferPeer& server, const TransferPeer& client, const Bytes& data) {
    EXPECT_EQ(server.succeeded(), 1);
    EXPECT_EQ(server.failed(), 0);
    EXPECT_EQ(client.succeeded(), 1);
    EXPECT_EQ(client.receivedLength, int32_t(data.size()));
    EXPECT_TRUE(client.received == data) << "the received data differs";
}

TEST(NetTransfer, JobMessagesAndTextsOfBothSides) {
    RelayedPair p(0, 0, 1);
    const Bytes data = pattern(5000, 1);
    ASSERT_GE(p.transfer(data), 0);
    expectArrived(p.server, p.client, data);
    // total, start text, progress per piece, the outcome, ended.
    EXPECT_EQ(p.server.kinds.front(), link::JobMsgTotal);
    EXPECT_EQ(p.server.texts, (std::vector<std::string>{"开始发送数据..."}));
    EXPECT_EQ(p.client.texts, (std::vector<std::string>{"开始接收数据..."}));
    EXPECT_EQ(p.server.kinds.back(), link::JobMsgEnded);
    EXPECT_EQ(p.client.kinds.back(), link::JobMsgEnded);
    // The sent data is let go at the end; the received data stays with its owner.
    EXPECT_TRUE(p.server.context.buffer.empty());
}

// What the network filling tells the window, and what it refuses.
TEST(NetTransfer, NotificationsNameTheRemoteSideAndBoundTheReceiveSize) {
    HeadlessLoop loop;
    std::vector<std::string> texts;
    std::vector<uintptr_t> kinds;
    loop.setHandler(MsgJob, [&](uintptr_t kind, intptr_t value) -> intptr_t {
        kinds.push_back(kind);
        if (kind == link::JobMsgText) texts.emplace_back(reinterpret_cast<const char*>(value));
        return 0;
    });
    NetEndpoint endpoint;
    NetJobContext context;
    Bytes received;
    int32_t length = 0;
    context.endpoint = &endpoint;
    context.window = &loop;
    context.bufferSlot = &received;
    context.lengthSlot = &length;
    link::ProgrammerLink l;
    fillNetLink(l, context, 0, link::JobReceiveProject);
    for (uint32_t code : {239u, 240u, 245u, 246u}) l.notify(&l, link::NotifyCode, code);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"开始接收数据...", "远程无响应!!!", "数据传输错误!!!"}));
    // Sizes: negative, beyond the bound, then a good one that sizes the buffer.
    EXPECT_EQ(l.notify(&l, link::NotifyTotal, 0x80000000u), link::CodeBadSize);
    EXPECT_EQ(l.notify(&l, link::NotifyTotal, kMaxReceiveLength + 1), link::CodeBadSize);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(l.notify(&l, link::NotifyTotal, 6), link::CodeReady);
    EXPECT_EQ(received.size(), 6u);
    // Stored pieces never go beyond the announced size.
    const uint8_t piece[4] = {1, 2, 3, 4};
    EXPECT_EQ(l.storeChunk(&l, piece, 4), 1);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(l.storeChunk(&l, piece, 4), 0);
    EXPECT_EQ(l.storeChunk(&l, piece, 2), 1);
    EXPECT_EQ(received, (Bytes{1, 2, 3, 4, 1, 2}));
    // A send job names its start differently.
    fillNetLink(l, context, 0, link::JobSendProjectNet);
    texts.clear();
    l.notify(&l, link::NotifyCode, 239);
    EXPECT_EQ(texts, (std::vector<std::string>{"开始发送数据..."}));
}

// Loss and duplication of 10 % each way: every seeded run arrives intact, in
// at most three times the loss-free time plus 10 s.
TEST(NetTransfer, LossAndDuplicationEachWay) {
    const Bytes data = pattern(256 * 1024, 3);
    double lossFree = 0;
    {
        RelayedPair p(0, 0, 1);
        lossFree = p.transfer(data);
        ASSERT_GE(lossFree, 0);
        expectArrived(p.server, p.client, data);
    }
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RelayedPair p(0.10, 0.10, seed);
        const double took = p.transfer(data);
        ASSERT_GE(took, 0) << "did not end";
        expectArrived(p.server, p.client, data);
        EXPECT_LE(took, 3 * lossFree + 10) << "loss-free " << lossFree;
        std::printf("seed %u: %.2f s, %d dropped, %d duplicated\n", seed, took, p.relay->dropped(),
                    p.relay->duplicated());
        EXPECT_GT(p.relay->dropped(), 0);
    }
}

// The other PC runs the original procedures: each loss there costs a 5 s
// time-out, so these runs take several seconds each; but they complete.
// Some losses no side can mend with such a peer (a lost final
// acknowledgement fails the original sender): the seed's losses, the same in
// every run, spare those.
struct OriginalPeer {
    const char* name;
    bool literalServer, literalClient;
};

class WithOriginalPeer : public ::testing::TestWithParam<OriginalPeer> {};

TEST_P(WithOriginalPeer, CompletesUnderLoss) {
    const Bytes data = pattern(64 * 1024, 4);
    RelayedPair p(0.03, 0.0, 4, GetParam().literalServer, GetParam().literalClient);
    ASSERT_GE(p.transfer(data), 0);
    expectArrived(p.server, p.client, data);
}

INSTANTIATE_TEST_SUITE_P(NetTransfer, WithOriginalPeer,
                         ::testing::Values(OriginalPeer{"OriginalClient", false, true},
                                           OriginalPeer{"OriginalServer", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bx::remote::test
