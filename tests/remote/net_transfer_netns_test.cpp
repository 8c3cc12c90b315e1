// Network transfers between PCs in their own network namespaces, and a
// third PC that forges datagrams to both ends meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "link/frames.h"
#include "netlab.h"
#include "remote/peer_messages.h"
#include "transfer_peer.h"

namespace bx::remote::test {
namespace {

// Each byte is the low 8 bits of one mt19937 draw, so a seed always gives the same data.
Bytes pattern(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = uint8_t(random());
    return out;
}

// The frame is filled with 0x5A and then overwritten by a header giving the whole frame size, the
// code, the payload length and the counter.
Bytes blockFrame(uint16_t code, uint32_t counter, size_t payload = 0) {
    Bytes f(link::kBlockHeader + payload, 0x5A);
    link::BlockFrame{uint16_t(f.size()), link::kBlockFormat, code, uint16_t(payload), counter}
        .write(f.data());
    return f;
}

// Namespace 0 holds the server on the fixed session port, namespace 1 the client on a
// system-chosen port, and namespace 2 a forger.
struct TransferLab : ::testing::Test {
    NetLab lab{3};
    TransferPeer server, client;

    void SetUp() override {
        ASSERT_TRUE(lab.ok()) << lab.why();
        // Sockets opened inside a namespace stay there, so the test thread can use them
        // afterwards.
        ASSERT_TRUE(lab.inside(0, [&] { EXPECT_EQ(server.endpoint.open(kSessionPort), 1); }));
        ASSERT_TRUE(lab.inside(1, [&] { EXPECT_EQ(client.endpoint.open(0), 1); }));
        // The handshake of the session leaves each end with its peer.
        server.endpoint.lockToPeer({lab.address(1), client.endpoint.localPort()});
        client.endpoint.lockToPeer({lab.address(0), kSessionPort});
        client.listenAsClient();
    }
    void expectArrived(const Bytes& data) {
        EXPECT_EQ(server.succeeded(), 1);
        EXPECT_EQ(server.failed(), 0);
        EXPECT_EQ(client.succeeded(), 1);
        EXPECT_EQ(client.receivedLength, int32_t(data.size()));
        EXPECT_TRUE(client.received == data) << "the received data differs";
    }
};

TEST_F(TransferLab, OneMebibyteArrivesByteExact) {
    const Bytes data = pattern(1 << 20, 11);
    server.sendAsServer(data);
    ASSERT_TRUE(server.waitEnded(120000));
    ASSERT_TRUE(client.waitEnded(120000));
    expectArrived(data);
}

TEST_F(TransferLab, ForgedDatagramsFromAThirdPcChangeNothing) {
    // Aborts, acknowledgements and frames with every kind of counter, the
    // verdicts and a disconnect, to both ends, all through the transfer.
    NetEndpoint forger;
    ASSERT_TRUE(lab.inside(2, [&] { EXPECT_EQ(forger.open(0), 1); }));
    std::vector<Bytes> forged;
    // Each counter gets an abort, a ready, a done and a data frame with a 1012-byte payload, all
    // sent to both ends.
    for (uint32_t counter : {0u, 12u, 28u, 40u, 1064u, 100000u}) {
        forged.push_back(blockFrame(link::CodeAbort, counter));
        forged.push_back(blockFrame(link::CodeReady, counter));
        forged.push_back(blockFrame(link::CodeDone, counter));
        forged.push_back(blockFrame(link::CodeData, counter, 1012));
    }
    forged.push_back(encodePeer(PeerKind::VerdictUnusable));
    forged.push_back(encodePeer(PeerKind::Disconnect));
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        while (!stop) {
            for (const Bytes& f : forged) {
                forger.sendTo(lab.address(0), kSessionPort, f.data(), int(f.size()));
                forger.sendTo(lab.address(1), client.endpoint.localPort(), f.data(), int(f.size()));
                sent += 2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (sent < 200) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Bytes data = pattern(256 * 1024, 12);
    server.sendAsServer(data);
    const bool ended = server.waitEnded(120000) && client.waitEnded(120000);
    stop = true;
    flood.join();
    // The flood is stopped and joined before this assertion: a failed ASSERT returns from the
    // test, and destroying a still-joinable std::thread calls std::terminate.
    ASSERT_TRUE(ended);
    expectArrived(data);
}

}  // namespace
}  // namespace bx::remote::test
