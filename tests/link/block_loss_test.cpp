// Block-frame transfers over a lossy network: the verdict standing in for a
// lost closing acknowledgement, the verdict wait, and quicker repeats once
// the peer has shown that it answers repeated frames.
#include <gtest/gtest.h>

#include "link/procedures.h"
#include "scripted_peer.h"

namespace bx::link::test {
namespace {

Bytes verdict(uint16_t code) {
    return commandReply(code, 0, 6);
}

// A download of 10 bytes acknowledged up to the closing frame.
void acceptUpToClosing(ScriptedLink& s, bool answerProbe) {
    s.setSource(Bytes(10, 7));
    s.peer.reply(blockAck(253, 0, 12));                     // opening
    s.peer.reply(blockAck(253, 100, 28));                   // size
    if (answerProbe) s.peer.reply(blockAck(253, 100, 28));  // its copy, answered
    s.peer.reply(blockAck(253, 100, 50));                   // 10 bytes
}

TEST(BlockLoss, TheVerdictStandsInForALostClosingAcknowledgement) {
    for (uint16_t code : {199, 200}) {
        ScriptedLink s;
        acceptUpToClosing(s, false);
        s.peer.silence();             // the closing acknowledgement is lost
        s.peer.reply(verdict(code));  // the receiver's verdict comes instead
        EXPECT_EQ(sendStreamBlockFrames(s.link, 180), 249) << code;
        EXPECT_EQ(s.link.peer.verdict, code);
        // Read without waiting for another datagram.
        EXPECT_EQ(readVerdict(s.link, 5000), code);
        EXPECT_TRUE(s.peer.replies.empty());
    }
}

TEST(BlockLoss, OnlyTheClosingFrameTakesAVerdictAsItsAcknowledgement) {
    ScriptedLink s;
    s.setSource(Bytes(10, 7));
    s.peer.reply(blockAck(253, 0, 12));
    s.peer.reply(verdict(199));  // stray, while the size waits
    s.peer.reply(blockAck(253, 100, 28));
    s.peer.reply(blockAck(253, 100, 50));
    s.peer.reply(blockAck(249, 0, 62));
    EXPECT_EQ(sendStreamBlockFrames(s.link, 180), 249);
    EXPECT_EQ(s.link.peer.verdict, 0);
}

TEST(BlockLoss, TheVerdictWaitSkipsRepeatedAcknowledgementsAndOtherMessages) {
    ScriptedLink s;
    s.peer.reply(blockAck(249, 0, 62));      // a repeated closing acknowledgement
    s.peer.reply(commandFrame(12, 253, 4));  // header of a forwarded log line
    s.peer.reply(verdict(199));
    EXPECT_EQ(readVerdict(s.link, 5000), 199);

    ScriptedLink none;
    none.peer.reply(blockAck(249, 0, 62));
    none.peer.silence();
    EXPECT_EQ(readVerdict(none.link, 5000), 0);
}

TEST(BlockLoss, RepeatsComeSoonerOnlyAfterThePeerAnsweredTheSizeCopy) {
    for (bool answers : {false, true}) {
        SCOPED_TRACE(answers);
        ScriptedLink s;
        s.setSource(Bytes(10, 7));
        s.peer.reply(blockAck(253, 0, 12));
        s.peer.reply(blockAck(253, 100, 28));
        if (answers) s.peer.reply(blockAck(253, 100, 28));
        s.peer.silence(2);  // the data frame's acknowledgement is lost twice
        s.peer.reply(blockAck(253, 100, 50));
        s.peer.reply(blockAck(249, 0, 62));
        EXPECT_EQ(sendStreamBlockFrames(s.link, 180), 249);
        EXPECT_EQ(s.link.peer.answersRepeats, answers);
        // Reads: opening, size, [probe answer: same wait], two silences, data, closing.
        const std::vector<int>& t = s.peer.readTimeouts;
        ASSERT_GE(t.size(), 5u);
        const size_t firstData = answers ? 3 : 2;
        if (answers) {
            EXPECT_LE(t[firstData], kQuickResendFirstMaxMs);
            EXPECT_GT(t[firstData + 1], t[firstData]);  // the wait doubles
        } else {
            EXPECT_EQ(t[firstData], kReplyTimeoutMs);
            EXPECT_EQ(t[firstData + 1], kReplyTimeoutMs);
        }
    }
}

TEST(BlockLoss, AReceiverAnswersTheRepeatedOpeningWithItsFirstRequest) {
    ScriptedLink s;
    Bytes size(4);
    put32(size.data(), 1);
    s.peer.reply(blockFrame(180, {}, 12));  // the opening, repeated by the sender
    s.peer.reply(blockFrame(238, size, 28));
    s.peer.reply(blockFrame(238, {9}, 41));
    s.peer.reply(blockFrame(249, {}, 53));
    uint8_t buffer[1024];
    EXPECT_EQ(receiveStream(s.link, buffer, 1024), 249);
    // The first request goes out twice, and once more for the repeat.
    ASSERT_GE(s.peer.writes.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.peer.writes[size_t(i)], blockAck(253, 0, 12));
    EXPECT_EQ(s.stored, Bytes{9});
}

}  // namespace
}  // namespace bx::link::test
