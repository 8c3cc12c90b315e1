// The UDP endpoint on real loopback sockets (ports chosen by the system).
#include "remote/net_endpoint.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_loop.h"

namespace bx::remote {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;
using Bytes = std::vector<uint8_t>;

Bytes bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A bound endpoint and a sender aimed at it.
struct Pair {
    NetEndpoint a, b;
    // Port 0 has the system choose a port. A failed open is recorded and the test goes on.
    Pair() {
        EXPECT_EQ(a.open(0), 1);
        EXPECT_EQ(b.open(0), 1);
    }
    void send(NetEndpoint& from, NetEndpoint& to, const std::string& text) {
        Bytes d = bytes(text);
        ASSERT_EQ(from.sendTo(kLoopback, to.localPort(), d.data(), int(d.size())), 1);
    }
};

// Waits up to timeoutMs for one datagram. A time-out and an error both give the empty string, so a
// test expecting "" cannot tell them apart.
std::string received(NetEndpoint& e, int timeoutMs = 2000) {
    uint8_t buffer[kMaxDatagram];
    int n = e.receive(buffer, sizeof buffer, timeoutMs);
    return n > 0 ? std::string(buffer, buffer + n) : std::string();
}

TEST(NetEndpoint, ReceiveTakesTheSenderAsReplyAddress) {
    Pair p;
    p.send(p.a, p.b, "ping");
    EXPECT_EQ(received(p.b), "ping");
    // The sender's address and bound port become the reply address, which reply() then uses to get
    // "pong" back to a.
    EXPECT_EQ(p.b.peerAddress(), (NetAddress{kLoopback, p.a.localPort()}));
    Bytes pong = bytes("pong");
    EXPECT_EQ(p.b.reply(pong.data(), int(pong.size())), 1);
    EXPECT_EQ(received(p.a), "pong");
}

TEST(NetEndpoint, ReceiveTimesOutCutsLongDatagramsAndFailsWithoutSocket) {
    Pair p;
    uint8_t buffer[8];
    // No datagram within 20 ms gives 0, not an error.
    EXPECT_EQ(p.b.receive(buffer, sizeof buffer, 20), 0);
    p.send(p.a, p.b, "0123456789ABCDEF");
    // A 16-byte datagram read into an 8-byte buffer yields its first 8 bytes and the count 8.
    EXPECT_EQ(p.b.receive(buffer, sizeof buffer, 2000), 8);
    EXPECT_EQ(std::string(buffer, buffer + 8), "01234567");
    NetEndpoint none;
    // On an endpoint never opened, receive gives a negative value, while reply and
    // readThroughReceiver give 0.
    EXPECT_LT(none.receive(buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(none.reply(buffer, 1), 0);
    EXPECT_EQ(none.readThroughReceiver(buffer, sizeof buffer, 0), 0);
}

// Sending from an unopened endpoint succeeds and leaves it with a nonzero local port, on which it
// can then receive the answer.
TEST(NetEndpoint, SendToWithoutSocketUsesAnUnboundOne) {
    Pair p;
    NetEndpoint fresh;
    Bytes d = bytes("hello");
    EXPECT_EQ(fresh.sendTo(kLoopback, p.b.localPort(), d.data(), int(d.size())), 1);
    EXPECT_NE(fresh.localPort(), 0);
    EXPECT_EQ(received(p.b), "hello");
    p.send(p.b, fresh, "back");
    EXPECT_EQ(received(fresh), "back");
}

TEST(NetEndpoint, LockedToItsPeerItDropsOthersAndKeepsTheReplyAddress) {
    Pair p;
    NetEndpoint stranger;
    ASSERT_EQ(stranger.open(0), 1);
    const NetAddress peer{kLoopback, p.a.localPort()};
    // Once locked, a datagram from any other address is dropped before it can replace the reply
    // address, even when it arrives first.
    p.b.lockToPeer(peer);
    p.send(stranger, p.b, "forged");
    p.send(p.a, p.b, "genuine");
    EXPECT_EQ(received(p.b), "genuine");
    EXPECT_EQ(p.b.peerAddress(), peer);
    p.send(stranger, p.b, "forged again");
    // The only pending datagram is from the stranger, so the 100 ms wait ends empty.
    EXPECT_EQ(received(p.b, 100), "");
    EXPECT_EQ(p.b.peerAddress(), peer);
}

TEST(NetEndpoint, OwnAddressesComeFromTheInterfaces) {
    Pair p;
    p.send(p.a, p.b, "x");
    ASSERT_EQ(received(p.b), "x");
    EXPECT_EQ(p.b.isFromSelf(), 1);          // 127.0.0.1 is on lo
    p.b.setPeerAddress({0xC0000201, 7730});  // 192.0.2.1, a documentation address
    EXPECT_EQ(p.b.isFromSelf(), 0);
}

// Accepted: exactly four decimal fields, each from 0 to 255. Rejected: too few or too many fields,
// an empty field, letters, trailing text, the empty string, and a four-digit field such as 0001.
TEST(NetEndpoint, DottedAddresses) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t ip;
    };
    const Case cases[] = {
        {"192.168.1.20", true, 0xC0A80114},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"256.1.1.1", false, 0},
        {"1..2.3", false, 0},
        {"a.b.c.d", false, 0},
        {"1.2.3.4 x", false, 0},
        {"", false, 0},
        {"0001.2.3.4", false, 0},
    };
    // As the settings file may hold them.
    uint32_t spaced = 0;
    // Spaces around fields and a trailing carriage return are tolerated, so " 10. 0 .0.1 \r"
    // parses as 10.0.0.1.
    EXPECT_TRUE(parseDottedAddress(" 10. 0 .0.1 \r", &spaced));
    EXPECT_EQ(spaced, 0x0A000001u);
    for (const Case& c : cases) {
        uint32_t ip = 0;
        EXPECT_EQ(parseDottedAddress(c.text, &ip), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ip, c.ip) << c.text;
            // Each accepted case is written canonically, so formatting it again gives back the
            // same text.
            EXPECT_EQ(dottedAddress(ip), c.text);
        }
    }
}

// A receiver delivering to a headless window loop.
struct ReceiverFixture : ::testing::Test {
    HeadlessLoop loop;
    NetEndpoint sender, endpoint;
    std::vector<std::string> delivered;
    std::function<void(const NetDatagram&)> onDatagram;

    // The handler goes to the loop before the receiver starts, so no early datagram finds the loop
    // without one.
    void SetUp() override {
        ASSERT_EQ(sender.open(0), 1);
        ASSERT_EQ(endpoint.open(0), 1);
        setNetworkHandler(loop, [this](const NetDatagram& d) {
            delivered.emplace_back(d.data, d.data + d.length);
            if (onDatagram) onDatagram(d);
        });
        endpoint.startReceiver(0, loop);
        ASSERT_EQ(endpoint.receiverState(), ReceiverRunning);
    }
    void send(const std::string& text) {
        Bytes d = bytes(text);
        ASSERT_EQ(sender.sendTo(kLoopback, endpoint.localPort(), d.data(), int(d.size())), 1);
    }
    // Pumps the loop until n datagrams have been delivered, giving up after 3 s.
    bool waitDelivered(size_t n) {
        return loop.runUntil([&] { return delivered.size() >= n; }, 3000);
    }
};

TEST_F(ReceiverFixture, DeliversEachDatagramWithItsSenderAsReplyAddress) {
    send("one");
    ASSERT_TRUE(waitDelivered(1));
    EXPECT_EQ(delivered, (std::vector<std::string>{"one"}));
    EXPECT_EQ(endpoint.peerAddress(), (NetAddress{kLoopback, sender.localPort()}));
}

// The receiver thread waits for each handler to return before delivering the next datagram, so
// deliveries never nest.
TEST_F(ReceiverFixture, ADatagramArrivingDuringHandlingComesOnceAfterIt) {
    std::vector<std::string> order;
    onDatagram = [&](const NetDatagram& d) {
        order.emplace_back(d.data, d.data + d.length);
        if (order.size() == 1) {
            send("second");
            // The thread is waiting for this handler: nothing else comes now.
            EXPECT_EQ(loop.pumpFor(100), 0);
            order.push_back("end of first");
        }
    };
    send("first");
    ASSERT_TRUE(waitDelivered(2));
    // Extra pumping gives a doubled "second" the chance to show up and break the order check.
    loop.pumpFor(100);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "end of first", "second"}));
}

// While the receiver thread waits for the handler, the handler can read the socket directly.
// "answer" goes to it and is never delivered through the window.
TEST_F(ReceiverFixture, TheHandlerMayReadTheSocketItselfWhileTheThreadWaits) {
    std::string direct;
    onDatagram = [&](const NetDatagram&) {
        // After "answer" has been read, any later call returns at once instead of sending again.
        if (!direct.empty()) return;
        send("answer");
        direct = received(endpoint);
    };
    send("question");
    ASSERT_TRUE(waitDelivered(1));
    loop.pumpFor(100);
    EXPECT_EQ(direct, "answer");
    EXPECT_EQ(delivered, (std::vector<std::string>{"question"}));
}

// The loop is not pumped during the sleep, so "held" is posted but unhandled when the receiver
// stops. It is then discarded rather than delivered.
TEST_F(ReceiverFixture, StoppingWhileADeliveryWaitsForTheWindowCompletes) {
    send("held");
    // The thread posts the datagram and waits; the window thread is busy here.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // This runs on the loop's own thread while the receiver thread waits on that loop, and it
    // still completes.
    endpoint.stopReceiver();
    EXPECT_EQ(endpoint.receiverState(), ReceiverStopped);
    loop.pumpFor(50);
    EXPECT_TRUE(delivered.empty());
    // The socket stays open: a job can read it directly, and a restart resumes.
    send("direct");
    EXPECT_EQ(received(endpoint), "direct");
    endpoint.startReceiver(0, loop);
    send("again");
    ASSERT_TRUE(waitDelivered(1));
    EXPECT_EQ(delivered, (std::vector<std::string>{"again"}));
}

// The first round stops the receiver from inside the handler and then restarts it. The second
// round closes the endpoint from inside the handler, which also stops the receiver and drops the
// socket.
TEST_F(ReceiverFixture, StoppingOrClosingFromInsideTheHandlerCompletes) {
    for (bool closeIt : {false, true}) {
        delivered.clear();
        onDatagram = [&](const NetDatagram& d) {
            if (closeIt)
                d.endpoint->close();
            else
                d.endpoint->stopReceiver();
        };
        send(closeIt ? "close" : "stop");
        ASSERT_TRUE(waitDelivered(1));
        EXPECT_EQ(endpoint.receiverState(), ReceiverStopped);
        if (!closeIt) {
            onDatagram = {};
            endpoint.startReceiver(0, loop);
        }
    }
    EXPECT_FALSE(endpoint.hasSocket());
}

// readThroughReceiver takes the next datagram for the caller while the receiver keeps running. It
// returns the length, or 0 on time-out.
TEST_F(ReceiverFixture, ReadThroughReceiver) {
    uint8_t buffer[16];
    // Nothing comes: time-out.
    EXPECT_EQ(endpoint.readThroughReceiver(buffer, sizeof buffer, 50), 0);
    // The next datagram goes to the reader, not to the window.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send("for the reader");
    });
    // The datagram is sent 50 ms into the wait, so the read must be waiting while the receiver
    // runs. 14 is the length of "for the reader".
    EXPECT_EQ(endpoint.readThroughReceiver(buffer, sizeof buffer, 3000), 14);
    later.join();
    EXPECT_EQ(std::string(buffer, buffer + 14), "for the reader");
    // One already posted to the window but not yet handled is taken too.
    send("posted");
    // The pause lets the receiver thread post "posted" to the window before the read begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The posted datagram is taken back from the window and cut to the 4-byte buffer; the pumping
    // that follows shows it is not delivered as well.
    EXPECT_EQ(endpoint.readThroughReceiver(buffer, 4, 3000), 4);
    EXPECT_EQ(std::string(buffer, buffer + 4), "post");
    loop.pumpFor(50);
    EXPECT_TRUE(delivered.empty());
}

// With the receiver stopped, the read returns 0 at once instead of waiting out the 60 s time-out.
TEST_F(ReceiverFixture, ReadThroughAStoppedReceiverReturnsAtOnce) {
    endpoint.stopReceiver();
    uint8_t buffer[16];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(endpoint.readThroughReceiver(buffer, sizeof buffer, 60000), 0);
    // Returning at all proves it did not wait for the minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// The peer lock also filters what the receiver delivers to the window.
TEST_F(ReceiverFixture, DatagramsFromOthersThanTheLockedPeerAreNotDelivered) {
    NetEndpoint stranger;
    ASSERT_EQ(stranger.open(0), 1);
    endpoint.lockToPeer({kLoopback, sender.localPort()});
    Bytes forged = bytes("forged");
    stranger.sendTo(kLoopback, endpoint.localPort(), forged.data(), int(forged.size()));
    send("genuine");
    ASSERT_TRUE(waitDelivered(1));
    // The extra pumping would let a late forged delivery show up in the check.
    loop.pumpFor(50);
    EXPECT_EQ(delivered, (std::vector<std::string>{"genuine"}));
}

// Destroying an endpoint drops the datagram it has posted but not yet handled, so pumping
// afterwards delivers nothing.
TEST_F(ReceiverFixture, DestroyingAnEndpointWithAPostedDatagramIsSafe) {
    auto extra = std::make_unique<NetEndpoint>();
    ASSERT_EQ(extra->open(0), 1);
    extra->startReceiver(0, loop);
    Bytes d = bytes("late");
    sender.sendTo(kLoopback, extra->localPort(), d.data(), int(d.size()));
    // The pause lets the receiver thread post "late" before the endpoint is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    extra.reset();
    loop.pumpFor(50);
    EXPECT_TRUE(delivered.empty());
}

}  // namespace
}  // namespace bx::remote
