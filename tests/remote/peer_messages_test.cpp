/*
 * Checks the peer datagram codec: every frame starts with four little-endian 16-bit fields (total
 * length, command, code, payload length), followed by a payload that is a NUL-terminated GBK text,
 * a big-endian 32-bit number, a programmer list or an info record. The first test sends each
 * PeerKind through its encoder, checks the header against the expected command and code, and
 * parses it back. The next pins exact payload bytes, and the malformed cases show parsePeer
 * refusing any frame whose length fields, payload shape, command or code disagree. The last test
 * covers how fitClientName cuts long names at whole GBK characters.
 */
#include "remote/peer_messages.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace bx::remote {
namespace {

// Builds a kInfoRecordLength buffer whose bytes are i*7 truncated to 8 bits, so neighbouring
// positions differ.
Bytes info84() {
    Bytes r(kInfoRecordLength);
    for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i * 7);
    return r;
}

// One encoded frame with the header command and code that its kind must carry.
struct RoundTrip {
    PeerKind kind;
    Bytes frame;
    uint16_t command, code;
};

TEST(PeerMessages, EveryRowRoundTripsWithItsHeaderAndPayload) {
    DeviceId a{}, b{};
    a.fill(0x11);
    b.fill(0xEE);
    const Bytes info = info84();
    // Even the command and code pair is shared (AttachProgrammer and ProgrammerChoice are both
    // 23/253), so parsePeer must tell such kinds apart by what follows the header.
    const RoundTrip cases[] = {
        {PeerKind::SearchRequest, encodePeer(PeerKind::SearchRequest), 20, 186},
        {PeerKind::SearchReply, encodePeerText(PeerKind::SearchReply, "车间一"), 20, 185},
        {PeerKind::Announce, encodePeerText(PeerKind::Announce, "BRAXO USER"), 20, 184},
        {PeerKind::ConnectRequest, encodePeer(PeerKind::ConnectRequest), 21, 183},
        {PeerKind::Accept, encodePeer(PeerKind::Accept), 21, 253},
        {PeerKind::Refuse, encodePeer(PeerKind::Refuse), 21, 251},
        {PeerKind::Disconnect, encodePeer(PeerKind::Disconnect), 22, 251},
        {PeerKind::AttachProgrammer, encodePeer(PeerKind::AttachProgrammer), 23, 253},
        {PeerKind::ProgrammerList, encodeProgrammerList({a, b}), 23, 181},
        {PeerKind::ProgrammerChoice, encodePeerNumber(PeerKind::ProgrammerChoice, 2), 23, 253},
        {PeerKind::BadChoice, encodePeer(PeerKind::BadChoice), 23, 252},
        {PeerKind::DetachProgrammer, encodePeer(PeerKind::DetachProgrammer), 24, 253},
        {PeerKind::ProgrammerInfo, encodeProgrammerInfo(info.data()), 27, 253},
        {PeerKind::ModelName, encodePeerText(PeerKind::ModelName, "UPD78F9222"), 28, 253},
        {PeerKind::Chat, encodePeerText(PeerKind::Chat, "你好"), 13, 253},
        {PeerKind::LogText, encodePeerText(PeerKind::LogText, "@000255000操作成功!!"), 12, 253},
        {PeerKind::ProgressTotal, encodePeerNumber(PeerKind::ProgressTotal, 0x01020304), 4, 253},
        {PeerKind::ProgressPosition, encodePeerNumber(PeerKind::ProgressPosition, 77), 5, 253},
        {PeerKind::JobEnded, encodePeer(PeerKind::JobEnded), 14, 253},
        {PeerKind::VerdictGood, encodePeer(PeerKind::VerdictGood), 6, 199},
        {PeerKind::VerdictUnusable, encodePeer(PeerKind::VerdictUnusable), 6, 200},
        {PeerKind::UnservedJob, encodePeer(PeerKind::UnservedJob), 6, 251},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(int(c.kind));
        ASSERT_GE(c.frame.size(), 8u);
        // Header fields are little-endian, with the low byte first, so a 12-byte frame starts 12,
        // 0.
        EXPECT_EQ(c.frame[0] | c.frame[1] << 8, int(c.frame.size()));
        EXPECT_EQ(c.frame[2] | c.frame[3] << 8, c.command);
        EXPECT_EQ(c.frame[4] | c.frame[5] << 8, c.code);
        // The fourth field always equals the total minus the 8-byte header.
        EXPECT_EQ(c.frame[6] | c.frame[7] << 8, int(c.frame.size()) - 8);
        auto m = parsePeer(c.frame.data(), int(c.frame.size()));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->kind, c.kind);
    }
}

TEST(PeerMessages, PayloadsAreGbkTextsAndBigEndianNumbers) {
    Bytes chat = encodePeerText(PeerKind::Chat, "你好");
    // GBK: C4 E3 BA C3, then the counted NUL.
    EXPECT_EQ(Bytes(chat.begin() + 8, chat.end()), (Bytes{0xC4, 0xE3, 0xBA, 0xC3, 0}));
    EXPECT_EQ(parsePeer(chat.data(), int(chat.size()))->text(), "你好");

    // Numbers go big-endian, opposite to the header, so 0x01020304 becomes 1, 2, 3, 4.
    Bytes total = encodePeerNumber(PeerKind::ProgressTotal, 0x01020304);
    EXPECT_EQ(Bytes(total.begin() + 8, total.end()), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(parsePeer(total.data(), int(total.size()))->number(), 0x01020304u);

    DeviceId a{}, b{};
    a.fill(0x11);
    b.fill(0xEE);
    Bytes list = encodeProgrammerList({a, b});
    auto m = parsePeer(list.data(), int(list.size()));
    ASSERT_TRUE(m);
    // On a list, number() gives its entry count, 2 here.
    EXPECT_EQ(m->number(), 2u);
    EXPECT_EQ(m->programmers(), (std::vector<DeviceId>{a, b}));
    // An empty list is still a valid frame and parses to no programmers.
    Bytes none = encodeProgrammerList({});
    EXPECT_TRUE(parsePeer(none.data(), int(none.size()))->programmers().empty());

    // Even a kind with nothing to say carries a payload here: length 12, command 6, code 251,
    // payload length 4, then four zero bytes.
    Bytes unserved = encodePeer(PeerKind::UnservedJob);
    EXPECT_EQ(unserved, (Bytes{12, 0, 6, 0, 251, 0, 4, 0, 0, 0, 0, 0}));
}

// Assembles a frame with each header field given freely, so the tests can make the fields disagree
// with the bytes actually present.
Bytes frame(uint16_t length, uint16_t command, uint16_t code, uint16_t payloadLength,
            const Bytes& payload) {
    Bytes f = {
        uint8_t(length), uint8_t(length >> 8), uint8_t(command),       uint8_t(command >> 8),
        uint8_t(code),   uint8_t(code >> 8),   uint8_t(payloadLength), uint8_t(payloadLength >> 8)};
    for (uint8_t b : payload) f.push_back(b);
    return f;
}

TEST(PeerMessages, MalformedDatagramsAreRefused) {
    struct Bad {
        const char* what;
        Bytes data;
    };
    // Each case breaks one rule while the rest stay consistent. For example, the text without its
    // NUL has length 11 = 8 + 3 and payload length 3, so only the missing terminator can cause the
    // refusal.
    const Bad cases[] = {
        {"shorter than a header", {8, 0, 20, 0, 186, 0}},
        {"length field above the datagram", frame(9, 20, 186, 0, {})},
        {"length field below the datagram", frame(8, 20, 186, 0, {1})},
        {"payload length beyond the datagram", frame(12, 13, 253, 5, {'a', 'b', 'c', 0})},
        {"payload length short of the datagram", frame(12, 13, 253, 3, {'a', 'b', 'c', 0})},
        {"text without its NUL", frame(11, 13, 253, 3, {'a', 'b', 'c'})},
        {"empty text payload", frame(8, 20, 185, 0, {})},
        {"unknown command", frame(8, 99, 253, 0, {})},
        {"unknown code", frame(8, 20, 187, 0, {})},
        {"search request with a payload", frame(9, 20, 186, 1, {0})},
        {"number of three bytes", frame(11, 4, 253, 3, {0, 0, 1})},
        {"list count short of its entries", frame(28, 23, 181, 20, Bytes(20, 0))},
        {"info record of 83 bytes", frame(91, 27, 253, 83, Bytes(83, 1))},
    };
    for (const Bad& c : cases) {
        EXPECT_FALSE(parsePeer(c.data.data(), int(c.data.size()))) << c.what;
    }
    // A list announcing two entries but carrying one.
    Bytes list = frame(28, 23, 181, 20, Bytes{0, 0, 0, 2});
    // frame gave 8 + 4 bytes, and padding to 28 adds 16 zeros, exactly one entry, against the 4 +
    // 2 × 16 = 36 payload bytes a count of 2 needs.
    list.resize(28, 0);
    EXPECT_FALSE(parsePeer(list.data(), int(list.size())));
    // A count so large that count × 16 wraps must not pass.
    Bytes huge = frame(12, 23, 181, 4, Bytes{0x10, 0, 0, 0});
    EXPECT_FALSE(parsePeer(huge.data(), int(huge.size())));
    // A null pointer with length 0 is refused rather than read.
    EXPECT_FALSE(parsePeer(nullptr, 0));
}

TEST(PeerMessages, TextEndsAtItsFirstNulInsideThePayload) {
    // The six-byte payload ends in NUL, so the frame is well-formed; the text still stops at the
    // first NUL and drops 'xy'.
    Bytes f = frame(14, 13, 253, 6, {'h', 'i', 0, 'x', 'y', 0});
    auto m = parsePeer(f.data(), int(f.size()));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text(), "hi");
}

// fitClientName keeps at most 127 GBK bytes and never splits a character. So 64 two-byte
// characters (128 bytes) drop to 63 (126 bytes), while a leading 'a' lets 1 + 63 × 2 = 127 fit.
TEST(PeerMessages, LongClientNamesAreCutAtCharacterBoundaries) {
    struct Case {
        std::string name;
        size_t gbkBytes;  // of the kept name
    };
    const Case cases[] = {
        {std::string(127, 'a'), 127},
        {std::string(200, 'a'), 127},
        // 64 two-byte characters: 128 bytes, the last one does not fit.
        {[] {
             std::string s;
             for (int i = 0; i < 64; ++i) s += "编";
             return s;
         }(),
         126},
        {"a" +
             [] {
                 std::string s;
                 for (int i = 0; i < 64; ++i) s += "编";
                 return s;
             }(),
         127},
        {"短名", 4},
    };
    for (const Case& c : cases) {
        std::string kept = fitClientName(c.name);
        EXPECT_EQ(utf8ToGbk(kept).size(), c.gbkBytes) << c.name;
        EXPECT_TRUE(isValidUtf8(kept));
        // The kept name is a prefix of the input, so cutting only ever removes from the end.
        EXPECT_EQ(c.name.compare(0, kept.size(), kept), 0);
    }
}

}  // namespace
}  // namespace bx::remote
