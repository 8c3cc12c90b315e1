// Commands with 8-byte replies, raw blocks and the download over raw blocks.
#include <gtest/gtest.h>

#include "link/procedures.h"
#include "scripted_peer.h"

namespace bx::link::test {
namespace {

using Note = ScriptedLink::Note;

TEST(SendCommand, WritesTheFrameAndReturnsTheReplyFields) {
    ScriptedLink s;
    // commandReply takes the code, the extra value and the command, in that order. This reply
    // echoes 0x0301.
    s.peer.reply(commandReply(253, 2048, 0x0301));
    CommandFrame r = sendCommand(s.link, 0x0301, 196);
    EXPECT_EQ(s.peer.writes, std::vector<Bytes>{commandFrame(0x0301, 196)});
    EXPECT_EQ(s.peer.readCapacities, std::vector<int>{8});
    EXPECT_EQ(s.peer.readTimeouts, std::vector<int>{5000});
    EXPECT_EQ(r.length, 8);
    EXPECT_EQ(r.command, 0x01);  // low 8 bits
    EXPECT_EQ(r.parameter, 253);
    EXPECT_EQ(r.extra, 2048);
}

TEST(SendCommand, NoCompleteReplyIsCode244) {
    // An empty reply and a 6-byte one both fail, since only a full 8-byte reply counts.
    for (Bytes reply : {Bytes{}, Bytes{8, 0, 1, 0, 249, 0}}) {
        ScriptedLink s;
        s.peer.reply(reply);
        // The short reply's code field would otherwise still hold the 249 sent.
        EXPECT_EQ(sendCommand(s.link, 1, 249).parameter, CodeNoReply) << reply.size();
    }
}

TEST(SendCommand, CodeIsMaskedTo8Bits) {
    ScriptedLink s;
    s.peer.reply(commandReply(0x01FD));
    // 0x01FD keeps only its low byte, 0xFD = 253.
    EXPECT_EQ(sendCommand(s.link, 1, 196).parameter, 253);
}

TEST(ReadReply, FillsCommandAndCodeAndPassesTheTimeOut) {
    ScriptedLink s;
    s.peer.reply(commandReply(199, 0, 7));
    int command = 0, code = 0;
    EXPECT_TRUE(readReply(s.link, &command, &code, 1234));
    EXPECT_EQ(command, 7);
    EXPECT_EQ(code, 199);
    EXPECT_TRUE(s.peer.writes.empty());
    EXPECT_EQ(s.peer.readTimeouts, std::vector<int>{1234});

    // After silence the next read gets nothing, and readReply returns false. A null command
    // pointer is accepted here.
    s.peer.silence();
    EXPECT_FALSE(readReply(s.link, nullptr, &code, 5000));
}

TEST(PostCommand, WritesWithoutReading) {
    ScriptedLink s;
    // The third argument, 9, goes into the frame as commandFrame(1, 248, 9) builds it, and nothing
    // is read back.
    postCommand(s.link, 1, 248, 9);
    EXPECT_EQ(s.peer.writes, std::vector<Bytes>{commandFrame(1, 248, 9)});
    EXPECT_TRUE(s.peer.readTimeouts.empty());
}

struct RawCase {
    const char* name;
    std::vector<Bytes> replies;
    int code;
    uint16_t extra;
    // How many times the raw block is written. Each write is followed by one read.
    size_t sends;
};

TEST(SendRawBlock, ResendsOn250AtMostFiveTimes) {
    // A 250 reply makes sendRawBlock write the block again, five writes at most. The fifth 250
    // ends with 251, and the sixth reply is never read.
    const Bytes r250 = commandReply(250);
    const RawCase cases[] = {
        {"accepted", {commandReply(253, 512)}, 253, 512, 1},
        {"other code", {commandReply(245, 3)}, 245, 3, 1},
        {"two resends", {r250, r250, commandReply(253, 64)}, 253, 64, 3},
        {"five resends", {r250, r250, r250, r250, r250, commandReply(253)}, 251, 0, 5},
        {"nothing", {{}}, 251, 0, 1},
        {"resend then nothing", {r250, {}}, 251, 0, 2},
        {"short reply", {{8, 0, 1, 0}}, 251, 0, 1},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink s;
        for (const Bytes& r : c.replies) s.peer.reply(r);
        const Bytes block{1, 2, 3};
        // The block is written as it is, with no header, and every read waits the 777 ms passed
        // in.
        CommandFrame r = sendRawBlock(s.link, block.data(), 3, 777);
        EXPECT_EQ(r.parameter, c.code);
        EXPECT_EQ(r.extra, c.extra);
        // The command field is 1 on every path, even when nothing arrived.
        EXPECT_EQ(r.command, 1);
        EXPECT_EQ(s.peer.writes, std::vector<Bytes>(c.sends, block));
        EXPECT_EQ(s.peer.readTimeouts, std::vector<int>(c.sends, 777));
    }
}

// A download over raw blocks of data announced as `announced` bytes.
struct RawDownload {
    explicit RawDownload(Bytes data, uint32_t announced) {
        s.setSource(std::move(data), announced);
    }
    ScriptedLink s;
};

// Another pattern, i*7+1 kept to 8 bits: index 0 gives 1, and index 37 gives 260 - 256 = 4.
Bytes counting(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 1);
    return b;
}

TEST(SendStreamCommandFrames, SendsSizeBigEndianThenThePiecesTheProgrammerAsksFor) {
    RawDownload d(counting(250), 250);
    auto& s = d.s;
    s.link.streamLength = 250;
    s.peer.reply(commandReply(253, 0, 1));  // opening
    s.peer.reply(commandReply(253, 100));   // size: next piece 100
    s.peer.reply(commandReply(253, 120));   // piece 1: next 120
    s.peer.reply(commandReply(253, 64));    // piece 2: next 64
    s.peer.reply(commandReply(253, 64));    // piece 3 (30 bytes left)
    s.peer.reply(commandReply(249, 0, 1));  // closing
    // Each reply's extra value sets the size of the next piece. The last offer of 64 meets only 30
    // bytes left, so 30 are sent.
    EXPECT_EQ(sendStreamCommandFrames(s.link, 196), 249);

    const Bytes& src = s.source;
    std::vector<Bytes> expected = {
        commandFrame(1, 196),
        {0x00, 0x00, 0x00, 0xFA},
        Bytes(src.begin(), src.begin() + 100),
        Bytes(src.begin() + 100, src.begin() + 220),
        Bytes(src.begin() + 220, src.end()),
        commandFrame(1, 249),
    };
    EXPECT_EQ(s.peer.writes, expected);
    // The reply to the size block is waited for 10000 ms, and every other reply 5000 ms.
    EXPECT_EQ(s.peer.readTimeouts, (std::vector<int>{5000, 10000, 5000, 5000, 5000, 5000}));
    // The notes match the block-frame download: total, 239, then running totals of 100, 220 and
    // 250.
    EXPECT_EQ(s.notes, (std::vector<Note>{{4, 250}, {3, 239}, {5, 100}, {5, 220}, {5, 250}}));
}

TEST(SendStreamCommandFrames, SizeAnnouncementIsBigEndian) {
    // 0x01020304 is written most significant byte first. A 248 to the size stops the download
    // after two writes.
    RawDownload d({}, 0x01020304);
    d.s.peer.reply(commandReply(253));
    d.s.peer.reply(commandReply(248));
    EXPECT_EQ(sendStreamCommandFrames(d.s.link, 187), 248);
    ASSERT_EQ(d.s.peer.writes.size(), 2u);
    EXPECT_EQ(d.s.peer.writes[1], (Bytes{0x01, 0x02, 0x03, 0x04}));
}

struct RawFailure {
    const char* name;
    std::vector<Bytes> replies;
    uint32_t announced;
    int code;
    std::vector<Note> notes;
    // The last frame written. None of these cases writes an abort.
    Bytes lastWrite;
};

TEST(SendStreamCommandFrames, FailuresNotifyAndReturnTheCode) {
    const Bytes r250 = commandReply(250);
    // Ten source bytes. Most cases announce 10, and the short-source case announces 12.
    const Bytes data = counting(10);
    const RawFailure cases[] = {
        {"opening not answered", {{}}, 10, 244, {{3, 240}}, commandFrame(1, 196)},
        {"opening refused", {commandReply(252)}, 10, 252, {{3, 240}}, commandFrame(1, 196)},
        {"size refused",
         {commandReply(253), commandReply(242)},
         10,
         242,
         {{3, 248}},
         {0, 0, 0, 10}},
        {"piece resent five times",
         {commandReply(253), commandReply(253, 10), r250, r250, r250, r250, r250},
         10,
         251,
         {{4, 10}, {3, 239}, {3, 245}},
         data},
        {"piece not answered",
         {commandReply(253), commandReply(253, 10), {}},
         10,
         251,
         {{4, 10}, {3, 239}, {3, 245}},
         data},
        // The source runs dry before the announced 12 bytes: no abort, no closing.
        {"short source",
         {commandReply(253), commandReply(253, 8), commandReply(253, 8), commandReply(253, 8)},
         12,
         246,
         {{4, 12}, {3, 239}, {5, 8}, {5, 10}, {3, 246}},
         Bytes(data.begin() + 8, data.end())},
        {"programmer asks for nothing",
         {commandReply(253), commandReply(253, 0)},
         10,
         246,
         {{4, 10}, {3, 239}, {3, 246}},
         {0, 0, 0, 10}},
        {"closing not answered with 249",
         {commandReply(253), commandReply(253, 10), commandReply(253), commandReply(253)},
         10,
         245,
         {{4, 10}, {3, 239}, {5, 10}},
         commandFrame(1, 249)},
    };
    for (const RawFailure& c : cases) {
        SCOPED_TRACE(c.name);
        RawDownload d(data, c.announced);
        for (const Bytes& r : c.replies) d.s.peer.reply(r);
        EXPECT_EQ(sendStreamCommandFrames(d.s.link, 196), c.code);
        // Notes are compared whole. A refused size gives only 248, without the announced total.
        EXPECT_EQ(d.s.notes, c.notes);
        ASSERT_FALSE(d.s.peer.writes.empty());
        EXPECT_EQ(d.s.peer.writes.back(), c.lastWrite);
    }
}

TEST(SendStreamCommandFrames, EmptyStreamGoesStraightToTheClosingCommand) {
    RawDownload d({}, 0);
    d.s.peer.reply(commandReply(253));
    // With 0 bytes announced, the offer of 64 draws no piece and the closing follows at once.
    d.s.peer.reply(commandReply(253, 64));
    d.s.peer.reply(commandReply(249));
    EXPECT_EQ(sendStreamCommandFrames(d.s.link, 196), 249);
    EXPECT_EQ(d.s.peer.writes.back(), commandFrame(1, 249));
}

}  // namespace
}  // namespace bx::link::test
