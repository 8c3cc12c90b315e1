// The USB port: attaching and releasing a device node, forwarding to the
// node's operations, reading long replies in pieces, port commands.
#include "link/usb_port.h"

#include <gtest/gtest.h>

#include "link/procedures.h"
#include "scripted_peer.h"

namespace bx::link::test {
namespace {

// Identification bytes 0xA0 to 0xAF make a copied identification easy to compare, and
// freeScriptedNodes lets releases be counted.
struct PortFixture : ::testing::Test {
    PortFixture() {
        for (int i = 0; i < 16; ++i) device.deviceId[i] = uint8_t(0xA0 + i);
        device.peer = &peer;
    }
    ScriptedPeer peer;
    ScriptedDevice device;
    UsbPort port{freeScriptedNodes};
};

// With no node attached every operation returns 0 and portCommand gives CodeNoReply without
// touching the peer.
TEST_F(PortFixture, WithoutANodeEverythingIsZero) {
    uint8_t buffer[80];
    EXPECT_EQ(port.isPresent(), 0);
    EXPECT_EQ(port.write(buffer, 8), 0);
    EXPECT_EQ(port.read(buffer, 8, 100), 0);
    EXPECT_EQ(port.readAll(buffer, 80, 100), 0);
    EXPECT_EQ(portCommand(port, 2, 192), CodeNoReply);
    port.release();  // nothing held: nothing happens
}

TEST_F(PortFixture, AttachCopiesTheIdentificationAndReleaseGivesTheListBack) {
    port.attach(makeScriptedNode(&device));
    EXPECT_EQ(Bytes(port.deviceId, port.deviceId + 16),
              Bytes(device.deviceId, device.deviceId + 16));
    EXPECT_EQ(port.isPresent(), 1);
    // isPresent asks the node's check each time, so a change to device.present shows at once.
    device.present = 0;
    EXPECT_EQ(port.isPresent(), 0);

    port.release();
    EXPECT_EQ(port.node, nullptr);
    EXPECT_EQ(device.freed, 1);
    // close may run more than once on release, so only a lower bound is checked; a second release
    // frees nothing.
    EXPECT_GE(device.closeCalls, 1);
    port.release();
    EXPECT_EQ(device.freed, 1);
}

// Attaching replaces the held node and releases it; attaching null only releases.
TEST_F(PortFixture, AttachReleasesTheNodeHeldBefore) {
    ScriptedDevice other;
    other.peer = &peer;
    other.deviceId[0] = 0x55;
    port.attach(makeScriptedNode(&device));
    port.attach(makeScriptedNode(&other));
    EXPECT_EQ(device.freed, 1);
    EXPECT_EQ(port.deviceId[0], 0x55);
    port.attach(nullptr);
    EXPECT_EQ(other.freed, 1);
    EXPECT_EQ(port.node, nullptr);
}

TEST_F(PortFixture, DestroyingThePortReleasesItsNode) {
    {
        UsbPort scoped(freeScriptedNodes);
        scoped.attach(makeScriptedNode(&device));
    }
    EXPECT_EQ(device.freed, 1);
}

// A port built without a FreeDevList closes the node but frees nothing, so the test deletes it
// itself.
TEST_F(PortFixture, ReleaseWithoutFreeDevListStillClosesTheDevice) {
    UsbPort bare;
    DevNode* node = makeScriptedNode(&device);
    bare.attach(node);
    bare.release();
    EXPECT_EQ(device.closeCalls, 1);
    EXPECT_EQ(device.freed, 0);
    delete node;
}

// An 80-byte reply is asked for as 60 then 20 bytes, each read with the full 3000 ms time-out.
TEST_F(PortFixture, ReadAllReadsInPiecesOfSixty) {
    port.attach(makeScriptedNode(&device));
    Bytes reply(80);
    for (int i = 0; i < 80; ++i) reply[i] = uint8_t(i);
    peer.reply(Bytes(reply.begin(), reply.begin() + 60));
    peer.reply(Bytes(reply.begin() + 60, reply.end()));
    uint8_t buffer[80] = {};
    EXPECT_EQ(port.readAll(buffer, 80, 3000), 80);
    EXPECT_EQ(Bytes(buffer, buffer + 80), reply);
    EXPECT_EQ(peer.readCapacities, (std::vector<int>{60, 20}));
    EXPECT_EQ(peer.readTimeouts, (std::vector<int>{3000, 3000}));
}

// The first read asks for 60 and brings 10, yet the next asks for 80 - 60 = 20; the result is the
// 10 + 20 = 30 bytes actually received.
TEST_F(PortFixture, ReadAllCountsTheAskedAmountSoShortPiecesNeverOverrun) {
    port.attach(makeScriptedNode(&device));
    peer.reply(Bytes(10, 1));  // 10 of 60: the next read still asks for the last 20 only
    peer.reply(Bytes(20, 2));
    peer.reply(Bytes(60, 3));  // never read
    uint8_t buffer[80] = {};
    EXPECT_EQ(port.readAll(buffer, 80, 3000), 30);
    EXPECT_EQ(peer.readCapacities, (std::vector<int>{60, 20}));

    peer.replies.clear();
    peer.readCapacities.clear();
    peer.reply(Bytes(60, 1));
    peer.silence();
    EXPECT_EQ(port.readAll(buffer, 80, 3000), 60);  // stops when a read brings nothing
    EXPECT_EQ(port.readAll(buffer, 0, 3000), 0);
}

// Without a reply buffer the single read asks for the 8-byte header alone.
TEST_F(PortFixture, PortCommandReturnsTheReplyCode) {
    port.attach(makeScriptedNode(&device));
    peer.reply(commandReply(189, 0, 19));
    EXPECT_EQ(portCommand(port, 19, 0), 189);
    EXPECT_EQ(peer.writes, std::vector<Bytes>{commandFrame(19, 0)});
    EXPECT_EQ(peer.readCapacities, std::vector<int>{8});
    EXPECT_EQ(peer.readTimeouts, std::vector<int>{3000});

    uint8_t reply[256];
    int length = -1;
    // With a reply buffer the read asks for its whole size, 256, and length reports the 20 bytes
    // that came.
    Bytes big = commandReply(192);
    big.resize(20, 0x77);
    peer.reply(big);
    EXPECT_EQ(portCommand(port, 2, 192, reply, sizeof reply, &length), 192);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(peer.readCapacities.back(), 256);

    // An empty reply and a 5-byte one, shorter than the header, both count as no reply, while
    // length still gives the bytes read.
    for (Bytes none : {Bytes{}, Bytes{8, 0, 2, 0, 192}}) {
        peer.reply(none);
        EXPECT_EQ(portCommand(port, 2, 192, reply, sizeof reply, &length), CodeNoReply);
        EXPECT_EQ(length, int(none.size()));
    }
}

}  // namespace
}  // namespace bx::link::test
