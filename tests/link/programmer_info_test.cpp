// The information query's two reply forms and the text block it shows; the
// identification and version texts.
#include "link/programmer_info.h"

#include <gtest/gtest.h>

#include "link/device_id.h"
#include "link/frames.h"
#include "link/usb_port.h"
#include "scripted_peer.h"

namespace bx::link::test {
namespace {

// Byte i holds i + 1, so all 84 bytes differ and a shifted or misplaced copy shows in the
// comparison.
Bytes sampleRecord() {
    Bytes r(84);
    for (int i = 0; i < 84; ++i) r[i] = uint8_t(i + 1);
    return r;
}

// Each test talks through a UsbPort holding one scripted node, so every read and write that
// queryInfo makes lands in peer.
struct InfoFixture : ::testing::Test {
    InfoFixture() {
        device.peer = &peer;
        port.attach(makeScriptedNode(&device));
    }
    // The second reply: header with code, record bytes 12-83.
    Bytes secondReply(uint16_t code, const Bytes& record) {
        Bytes r = commandReply(code, 0, 2);
        r.insert(r.end(), record.begin() + 12, record.end());
        return r;
    }
    // Cuts a reply at 60 bytes, the piece size of the port's long reads; the 80-byte second reply
    // then arrives as 60 bytes and then 20.
    void replyInPieces(const Bytes& r) {
        peer.reply(Bytes(r.begin(), r.begin() + 60));
        peer.reply(Bytes(r.begin() + 60, r.end()));
    }
    ScriptedPeer peer;
    ScriptedDevice device;
    UsbPort port{freeScriptedNodes};
    uint8_t out[100] = {};
};

// The split form: the first read asks for up to 256 bytes and gets the 8-byte header plus record
// bytes 0-11; command 191 then brings the header plus bytes 12-83, 8 + 72 = 80 bytes, read as 60
// and 20, each with a 3000 ms time-out.
TEST_F(InfoFixture, Code192TakesTwelveBytesThenAsksFor191) {
    const Bytes record = sampleRecord();
    Bytes first = commandReply(192, 0, 2);
    first.insert(first.end(), record.begin(), record.begin() + 12);
    peer.reply(first);
    replyInPieces(secondReply(191, record));

    EXPECT_EQ(queryInfo(port, out, sizeof out), 84);
    EXPECT_EQ(Bytes(out, out + 84), record);
    EXPECT_EQ(peer.writes, (std::vector<Bytes>{commandFrame(2, 192), commandFrame(2, 191)}));
    EXPECT_EQ(peer.readCapacities, (std::vector<int>{256, 60, 20}));
    EXPECT_EQ(peer.readTimeouts, (std::vector<int>{3000, 3000, 3000}));
}

TEST_F(InfoFixture, Code1IsTheWholeRecordAndSendsNoSecondCommand) {
    Bytes whole = sampleRecord();
    // The code sits inside the record itself, in bytes 4-5, so the reply is copied whole with the
    // code included.
    put16(whole.data() + 4, 1);
    peer.reply(whole);
    EXPECT_EQ(queryInfo(port, out, sizeof out), 84);
    EXPECT_EQ(Bytes(out, out + 84), whole);
    EXPECT_EQ(peer.writes.size(), 1u);
}

// Each case refills out with 0xEE, so a failing query must return 0, send only the listed number
// of commands and leave out[0] as it was.
TEST_F(InfoFixture, FailuresLeaveTheCallersBufferAlone) {
    const Bytes record = sampleRecord();
    Bytes first = commandReply(192, 0, 2);
    first.insert(first.end(), record.begin(), record.begin() + 12);
    const Bytes wrong = secondReply(190, record);
    Bytes shortWhole = commandReply(1);
    shortWhole.resize(50);
    struct Case {
        const char* name;
        std::vector<Bytes> replies;
        size_t writes;
    };
    // An empty Bytes is a time-out. In "second reply cut short" the 80-byte reply is a single
    // scripted read, which the 60-byte read cuts, and the 20-byte read then finds the script
    // empty.
    const Case cases[] = {
        {"no reply", {{}}, 1},
        {"another code", {commandReply(190)}, 1},
        {"second reply with another code than 191",
         {first, Bytes(wrong.begin(), wrong.begin() + 60), Bytes(wrong.begin() + 60, wrong.end())},
         2},
        {"second reply missing", {first, {}}, 2},
        {"second reply cut short", {first, secondReply(191, record)}, 2},  // 60 bytes, then none
        {"first reply without the twelve bytes", {commandReply(192)}, 1},
        {"whole record cut short", {shortWhole}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.replies.clear();
        peer.writes.clear();
        for (const Bytes& r : c.replies) peer.reply(r);
        std::fill(std::begin(out), std::end(out), 0xEE);
        EXPECT_EQ(queryInfo(port, out, sizeof out), 0);
        EXPECT_EQ(peer.writes.size(), c.writes);
        EXPECT_EQ(out[0], 0xEE);
    }
}

// The record is 84 bytes, so a capacity of 83 is refused before any command goes out.
TEST_F(InfoFixture, CapacityBelowTheRecordIsRefusedWithoutAsking) {
    EXPECT_EQ(queryInfo(port, out, 83), 0);
    EXPECT_TRUE(peer.writes.empty());
}

Bytes infoRecord(uint32_t limit) {
    Bytes r(84);
    put32(r.data() + 0, 0x1234);
    put32(r.data() + 4, 0x0201);
    put32(r.data() + 8, 0x0023);
    put32(r.data() + 12, 1000);
    put32(r.data() + 16, 50);
    put32(r.data() + 20, 990);
    put32(r.data() + 24, 49);
    put32(r.data() + 44, limit);
    return r;
}

// The block does not follow record order: totals at offsets 12 and 20 come first, then the current
// counts at 16 and 24.
TEST(FormatInfo, BuildsTheBlockInItsOrder) {
    EXPECT_EQ(formatInfo(infoRecord(200).data()),
              "编程器信息:\r\n"
              "**************************************\r\n"
              "固件版本:V1.2.3.4\r\n"
              "IAP版本:V0.2.0.1\r\n"
              "硬件版本:V2.3\r\n"
              "总编程次数:1000\r\n"
              "总成功次数:990\r\n"
              "当前配置编程次数:50\r\n"
              "当前配置成功次数:49\r\n"
              "当前配置限制次数:200\r\n"
              "**************************************\r\n");
}

// 0xFFFFFFFF must appear as the word for unlimited, never printed as a signed -1.
TEST(FormatInfo, NoLimitIsShownAsUnlimited) {
    const std::string text = formatInfo(infoRecord(0xFFFFFFFF).data());
    EXPECT_NE(text.find("当前配置限制次数:无限\r\n"), std::string::npos);
    EXPECT_EQ(text.find("-1"), std::string::npos);
}

TEST(DeviceId, HexDigitsAndVersion) {
    uint8_t id[16] = {0x00, 0x1A, 0xB2, 0xFF, 0x10, 0x01, 0x23, 0x45,
                      0x67, 0x89, 0xAB, 0xCD, 0x21, 0x43, 0x00, 0x00};
    // The identification text is the first 12 bytes in upper-case hex; bytes 12-13 give the
    // version little-endian, 0x21 then 0x43 making 0x4321.
    EXPECT_EQ(formatDeviceId(id), "001AB2FF100123456789ABCD");
    EXPECT_EQ(deviceVersion(id), 0x4321u);
    EXPECT_EQ(formatVersion(deviceVersion(id)), "V4.3.2.1");
    // Only the low 16 bits count, one nibble per part printed in decimal: 0xFFFF0A0F gives
    // V0.10.0.15.
    EXPECT_EQ(formatVersion(0xFFFF0A0F), "V0.10.0.15");
}

}  // namespace
}  // namespace bx::link::test
