// Block frames: building, sending with acknowledgements, the block-frame
// download, receiving frames with the exchange counter, and the upload.
#include <gtest/gtest.h>

#include "link/procedures.h"
#include "scripted_peer.h"

namespace bx::link::test {
namespace {

using Note = ScriptedLink::Note;

Bytes counting(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + 5);
    return b;
}

// The header is twelve bytes: the frame length, the value 6, the code and the payload length as
// 16-bit little-endian fields, then the 32-bit counter. A counted frame adds its own length before
// writing it, so 0x100 plus 15 is written as 0x0F, 0x01.
TEST(BuildBlockFrame, WritesTheHeaderLittleEndianAndCountsWhenAsked) {
    ScriptedLink s;
    s.link.exchangeCount = 0x100;
    uint8_t frame[40] = {};
    const Bytes payload{0xAA, 0xBB, 0xCC};
    EXPECT_EQ(buildBlockFrame(s.link, frame, 238, payload.data(), 3, true), 15);
    EXPECT_EQ(s.link.exchangeCount, 0x10Fu);
    EXPECT_EQ(Bytes(frame, frame + 15),
              (Bytes{15, 0, 6, 0, 238, 0, 3, 0, 0x0F, 0x01, 0, 0, 0xAA, 0xBB, 0xCC}));

    // A frame with no payload is only the 12-byte header, and a null payload pointer is accepted
    // when the length is 0.
    EXPECT_EQ(buildBlockFrame(s.link, frame, 250, nullptr, 0, false), 12);
    EXPECT_EQ(s.link.exchangeCount, 0x10Fu);  // uncounted frames carry the count unchanged
    EXPECT_EQ(Bytes(frame, frame + 12), (Bytes{12, 0, 6, 0, 250, 0, 0, 0, 0x0F, 0x01, 0, 0}));
}

// sendBlockFrame with a frame already counted at 40.
struct AckCase {
    const char* name;
    // Replies read in order; an empty one makes that read get nothing.
    std::vector<Bytes> replies;
    int code;
    uint16_t extra;
    // How many times the frame ends up written, the first send included.
    size_t writes;
};

TEST(SendBlockFrame, AcceptsOnlyTheAcknowledgementOfThisFrame) {
    // The frame below carries counter 40, so only an acknowledgement with counter 40, a full
    // 12-byte header and no payload is taken. 1036 in the extra field is checked to come back
    // unchanged.
    const Bytes good = blockAck(253, 1036, 40);
    const AckCase cases[] = {
        {"acknowledged", {good}, 253, 1036, 1},
        {"stale acknowledgement is dropped without resending",
         {blockAck(253, 1036, 28), good},
         253,
         1036,
         1},
        {"acknowledgement with a payload is dropped without resending",
         {blockAck(253, 1036, 40, 20), good},
         253,
         1036,
         1},
        {"short reply is dropped without resending", {Bytes{12, 0, 6}, good}, 253, 1036, 1},
        {"nothing arrives: sent again", {{}, good}, 253, 1036, 2},
        {"resend request: sent again", {blockAck(250, 0, 40), good}, 253, 1036, 2},
        {"abort ends at once", {blockAck(251, 0, 0), good}, 251, 0, 1},
        {"any other code with the right counter is the answer", {blockAck(245, 7, 40)}, 245, 7, 1},
        {"too high a counter is dropped", {blockAck(253, 0, 52), good}, 253, 1036, 1},
        {"code masked to 8 bits", {blockAck(0x01F9, 0, 40)}, 249, 0, 1},
    };
    for (const AckCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink s;
        // Matching the link's count to the frame's counter makes the frame already counted, so
        // sendBlockFrame must not add its length again.
        s.link.exchangeCount = 40;
        for (const Bytes& r : c.replies) s.peer.reply(r);
        const Bytes frame = blockFrame(238, {1, 2}, 40);
        BlockReply r = sendBlockFrame(s.link, frame.data(), int(frame.size()), 25000);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.extra, c.extra);
        // Dropped replies are followed by another read without writing. Silence or a 250 writes
        // the same frame once more.
        EXPECT_EQ(s.peer.writes, std::vector<Bytes>(c.writes, frame));
        // Each read waits 5000 ms whatever the 25000 ms budget, and asks for only a 12-byte
        // header.
        for (int t : s.peer.readTimeouts) EXPECT_EQ(t, 5000);
        for (int cap : s.peer.readCapacities) EXPECT_EQ(cap, 12);
    }
}

TEST(SendBlockFrame, GivesUpAfterTheAttemptsOfTheBudget) {
    // 25000 ms gives 10 attempts (never fewer); 60000 ms gives 12.
    for (auto [budget, attempts] : {std::pair{25000, 10}, {5000, 10}, {60000, 12}}) {
        ScriptedLink s;
        s.link.exchangeCount = 12;
        // Twenty stale acknowledgements outlast even 12 attempts, so the give-up comes from the
        // attempt count and not from the script running dry. Stale replies use up attempts but
        // cause no resend, hence the single write.
        for (int i = 0; i < 20; ++i) s.peer.reply(blockAck(253, 0, 0));  // all stale
        const Bytes frame = blockFrame(196, {}, 12);
        // Giving up returns 251, the same code as an abort from the peer.
        EXPECT_EQ(sendBlockFrame(s.link, frame.data(), 12, budget).code, 251);
        EXPECT_EQ(int(s.peer.readTimeouts.size()), attempts) << budget;
        EXPECT_EQ(s.peer.writes.size(), 1u);
    }
}

// A programmer for the block-frame download: acknowledges every frame with
// the host's count and the largest frame it takes next.
struct BlockDownload {
    // setSource gives the link the bytes to stream and the size announced for them, which may be
    // larger than the byte count (see the short-source test).
    explicit BlockDownload(Bytes data, uint32_t announced) {
        s.setSource(std::move(data), announced);
    }
    // Acknowledges the next frame of `length` bytes.
    void ack(uint16_t length, uint16_t nextFrame, uint16_t code = 253) {
        // Each acknowledgement must carry the host's running count including the frame it answers,
        // so lengths are summed here in the order the frames are sent.
        count += length;
        s.peer.reply(blockAck(code, nextFrame, count));
    }
    ScriptedLink s;
    uint32_t count = 0;
};

TEST(SendStreamBlockFrames, SendsCountedFramesAndPiecesOfTheOfferedSize) {
    BlockDownload d(counting(1200), 1200);
    // Counters run 12, 28, 1064, 1164, 1264 and 1276, each the previous one plus the length of the
    // acknowledged frame.
    d.ack(12, 0);       // opening {180}
    d.ack(16, 2000);    // size: frames of 2000 offered, pieces stay at 1024
    d.ack(1036, 100);   // 1024 sent; 100 offered: 88-byte pieces
    d.ack(100, 1036);   // 88 sent; 1036: 1024 at most, 88 left
    d.ack(100, 1036);   // last 88
    d.ack(12, 0, 249);  // closing {249}
    EXPECT_EQ(sendStreamBlockFrames(d.s.link, 180), 249);

    const Bytes& src = d.s.source;
    auto piece = [&](size_t from, size_t n) {
        return Bytes(src.begin() + from, src.begin() + from + n);
    };
    // Copies are written with the same counter as the frame they repeat, and only the frame itself
    // is waited for.
    const std::vector<Bytes> expected = {
        blockFrame(180, {}, 12),  // the opening twice
        blockFrame(180, {}, 12),
        // 1200 little-endian: copies first, then the frame itself.
        blockFrame(238, {0xB0, 0x04, 0, 0}, 28),
        blockFrame(238, {0xB0, 0x04, 0, 0}, 28),
        blockFrame(238, {0xB0, 0x04, 0, 0}, 28),
        blockFrame(238, {0xB0, 0x04, 0, 0}, 28),
        blockFrame(238, piece(0, 1024), 1064),
        blockFrame(238, piece(1024, 88), 1164),
        blockFrame(238, piece(1112, 88), 1264),
        blockFrame(249, {}, 1276),
    };
    EXPECT_EQ(d.s.peer.writes, expected);
    // One maximum more than the three pieces is asked of the source: 1024 (the 2000 offer capped),
    // 88 (the 100 offer less the header), then 1024 twice for the two 1036 offers.
    EXPECT_EQ(d.s.chunkMaximums, (std::vector<int>{1024, 88, 1024, 1024}));
    // The notes are the announced total, a kind-3 note with 239, then the running byte total after
    // each piece.
    EXPECT_EQ(d.s.notes, (std::vector<Note>{{4, 1200}, {3, 239}, {5, 1024}, {5, 1112}, {5, 1200}}));
}

TEST(SendStreamBlockFrames, AnOfferOf12OrLessEndsTheDataPhaseWith246AndAnAbortFrame) {
    for (uint16_t offer : {12, 5, 0}) {
        BlockDownload d(counting(10), 10);
        d.ack(12, 0);
        d.ack(16, offer);
        EXPECT_EQ(sendStreamBlockFrames(d.s.link, 179), 246) << offer;
        EXPECT_TRUE(d.s.chunkMaximums.empty());
        // The writes are the opening's copy and the opening, the size copies and the size frame,
        // then the abort. The abort is counted to 40 (28 plus its own 12), yet only the two
        // acknowledgements were read.
        ASSERT_EQ(d.s.peer.writes.size(), 3u + kSizeCopies + 1);
        EXPECT_EQ(d.s.peer.writes.back(), blockFrame(251, {}, 40));  // counted, not waited for
        EXPECT_EQ(d.s.peer.readTimeouts.size(), 2u);
        EXPECT_EQ(d.s.notes.back(), (Note{3, 246}));
    }
}

TEST(SendStreamBlockFrames, AShortSourceEndsWith246AfterAnAbortFrame) {
    // 40 bytes are announced but only 30 exist. The 32-byte offer leaves 20 for payload, so pieces
    // of 20 and 10 go out before the source is dry.
    BlockDownload d(counting(30), 40);
    d.ack(12, 0);
    d.ack(16, 32);  // 20-byte pieces
    d.ack(32, 32);
    d.ack(22, 32);  // 10 bytes: the source is dry at 30 of 40
    EXPECT_EQ(sendStreamBlockFrames(d.s.link, 180), 246);
    // The abort is counted: 82 after the second piece plus its own 12 gives 94.
    EXPECT_EQ(d.s.peer.writes.back(), blockFrame(251, {}, 94));
    EXPECT_EQ(d.s.notes, (std::vector<Note>{{4, 40}, {3, 239}, {5, 20}, {5, 30}, {3, 246}}));
}

struct BlockFailure {
    const char* name;
    int acksBeforeFailure;  // frames acknowledged before the failing one
    // The code of the failing acknowledgement. Its counter is still right, so it is taken as the
    // answer.
    uint16_t failingCode;
    int code;
    // The closing failure adds no note after the final progress note of 10 bytes.
    Note lastNote;
};

TEST(SendStreamBlockFrames, FailuresNotifyAndReturnTheCode) {
    const BlockFailure cases[] = {
        {"opening refused", 0, 245, 245, {3, 240}},
        {"size refused", 1, 242, 242, {3, 248}},
        {"piece refused", 2, 250 + 1, 251, {3, 245}},
        {"closing not 249", 3, 253, 245, {5, 10}},
    };
    // Frame lengths in order: opening 12, size 16, one 10-byte piece 22 (the offer of 100 would
    // allow 88), closing 12.
    const uint16_t lengths[] = {12, 16, 22, 12};
    for (const BlockFailure& c : cases) {
        SCOPED_TRACE(c.name);
        BlockDownload d(counting(10), 10);
        for (int i = 0; i < c.acksBeforeFailure; ++i) d.ack(lengths[i], 100);
        d.ack(lengths[c.acksBeforeFailure], 100, c.failingCode);
        // Only 249 ends a download. A 253 to the closing frame is reported as 245, while the
        // earlier refusals return their own code.
        EXPECT_EQ(sendStreamBlockFrames(d.s.link, 180), c.code);
        EXPECT_EQ(d.s.notes.back(), c.lastNote);
    }
}

TEST(SendStreamBlockFrames, NoAcknowledgementWithinTheAttemptsIs251) {
    BlockDownload d(counting(10), 10);
    // With nothing scripted every read comes back empty, so each attempt resends the opening.
    EXPECT_EQ(sendStreamBlockFrames(d.s.link, 180), 251);
    // The opening's copy, then one send per attempt.
    EXPECT_EQ(d.s.peer.writes, std::vector<Bytes>(11, blockFrame(180, {}, 12)));
    // Only the failure note appears. The announced total is never reported because the opening
    // never got through.
    EXPECT_EQ(d.s.notes, (std::vector<Note>{{3, 240}}));
}

// receiveBlockFrame with exchangeCount 100 and a 12-byte request.
struct ReceiveFixture {
    // The receiver has counted 100 bytes, so the next frame must carry 100 plus its own length.
    ReceiveFixture() { s.link.exchangeCount = 100; }
    int receive(int capacity = 64) {
        return receiveBlockFrame(s.link, request.data(), int(request.size()), buffer, capacity,
                                 25000);
    }
    ScriptedLink s;
    // The host writes this acknowledgement at 100 before reading. resendRequest, code 250 at the
    // same counter, asks for a frame again.
    Bytes request = blockFrame(253, {}, 100);
    Bytes resendRequest = blockFrame(250, {}, 100);
    // The buffer is larger than the default capacity of 64, so the size checks follow the capacity
    // argument and not the array.
    uint8_t buffer[1024] = {};
};

TEST(ReceiveBlockFrame, AcceptsTheFrameThatContinuesTheCount) {
    ReceiveFixture f;
    // 15 bytes on top of 100 give counter 115, exactly the next frame.
    const Bytes frame = blockFrame(238, {9, 8, 7}, 115);
    f.s.peer.reply(frame);
    EXPECT_EQ(f.receive(), 15);
    EXPECT_EQ(f.s.link.exchangeCount, 115u);
    EXPECT_EQ(Bytes(f.buffer, f.buffer + 15), frame);
    EXPECT_EQ(f.s.peer.writes, std::vector<Bytes>{f.request});
    EXPECT_EQ(f.s.peer.readCapacities, std::vector<int>{64});
    EXPECT_EQ(f.s.peer.readTimeouts, std::vector<int>{5000});
}

struct DropCase {
    const char* name;
    Bytes dropped;
    std::vector<Bytes> writesBeforeGood;  // after the request
};

TEST(ReceiveBlockFrame, DropsDuplicatesAndWrongLengthsWithoutUsingAttempts) {
    ReceiveFixture f;
    Bytes wrongLength = blockFrame(238, {1, 2, 3}, 115);
    wrongLength[0] = 14;  // claims 14, 15 arrive
    const DropCase cases[] = {
        // A repeated frame is answered at once with the last acknowledgement.
        {"duplicate", blockFrame(238, {1}, 100), {f.request}},
        {"older duplicate", blockFrame(238, {1}, 60), {f.request}},
        {"wrong length asks for the frame again", wrongLength, {f.resendRequest}},
        {"frame shorter than a header", Bytes{12, 0, 6, 0}, {f.resendRequest}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh fixture. f only supplies the request frames, which are the same
        // in every fixture.
        ReceiveFixture g;
        // Ten dropped frames, then the good one: no attempt was used up.
        for (int i = 0; i < 10; ++i) g.s.peer.reply(c.dropped);
        // The good frame: 13 bytes at counter 113 = 100 + 13. If the ten drops had cost attempts,
        // none would be left to read it.
        g.s.peer.reply(blockFrame(238, {4}, 113));
        EXPECT_EQ(g.receive(), 13);
        std::vector<Bytes> writes{g.request};
        for (int i = 0; i < 10; ++i)
            writes.insert(writes.end(), c.writesBeforeGood.begin(), c.writesBeforeGood.end());
        EXPECT_EQ(g.s.peer.writes, writes);
    }
}

TEST(ReceiveBlockFrame, CountedFailures) {
    // Each uses up an attempt; after ten of them the receive fails.
    struct Case {
        const char* name;
        Bytes reply;
        size_t resendRequests;  // written after the request
    };
    Bytes tooLong = blockFrame(238, Bytes(60), 172);  // 72 bytes, capacity 64
    const Case cases[] = {
        // A sender waiting on its own time-out would only restart it on a
        // repeated acknowledgement; it answers a resend request at once.
        {"nothing arrives: the frame is asked for again", {}, 9},
        {"frame longer than the capacity", tooLong, 0},
        {"counter ahead of the count", blockFrame(238, {1}, 200), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveFixture f;
        // Twelve replies outlast the ten attempts, so the failure comes from the attempt count.
        for (int i = 0; i < 12; ++i) f.s.peer.reply(c.reply);
        EXPECT_EQ(f.receive(), 0);
        EXPECT_EQ(f.s.peer.readTimeouts.size(), 10u);
        // Silence draws a resend request after every empty read but the last. The other two
        // failures write nothing after the request.
        std::vector<Bytes> writes(c.resendRequests + 1, f.resendRequest);
        writes[0] = f.request;
        EXPECT_EQ(f.s.peer.writes, writes);
        // No rejected frame moves the count.
        EXPECT_EQ(f.s.link.exchangeCount, 100u);
    }
}

TEST(ReceiveBlockFrame, AFloodOfDroppedFramesEndsAfterTheCapAndTheAttempts) {
    ReceiveFixture f;
    // These duplicates go far past the discard cap.
    for (int i = 0; i < 10 * kMaxDiscardedFrames; ++i) f.s.peer.reply(blockFrame(238, {1}, 100));
    EXPECT_EQ(f.receive(), 0);
    // Reads stop at the cap plus the attempts: once the cap is reached, further discarded frames
    // use up attempts.
    EXPECT_EQ(int(f.s.peer.readTimeouts.size()), kMaxDiscardedFrames + kMinBlockAttempts);
}

// A peer uploading `data` announced as `size`, in frames of `piece` payload bytes.
struct Upload {
    // Sends a 238 frame whose 4-byte payload is the size, as written by put32.
    void announce(uint32_t size) {
        Bytes payload(4);
        put32(payload.data(), size);
        frame(238, payload);
    }
    void frame(uint16_t code, const Bytes& payload) {
        // Keeps the peer's counter running on from the host's count, header included.
        count += uint32_t(kBlockHeader + payload.size());
        s.peer.reply(blockFrame(code, payload, count));
    }
    // Receives into the 1024-byte buffer, so frames up to 1024 bytes fit.
    int run() { return receiveStream(s.link, buffer, 1024); }
    Bytes request(uint32_t at) {
        // Requests after the opening carry the peer's count, not one advanced by their own 12
        // bytes.
        Bytes r = blockFrame(253, {}, at);
        r[6] = 0x00;  // 1024, the largest frame the host accepts
        r[7] = 0x04;
        return r;
    }
    ScriptedLink s;
    uint32_t count = 12;  // the opening request is counted
    uint8_t buffer[1024] = {};
};

TEST(ReceiveStream, StoresTheAnnouncedDataAndEndsWithDone) {
    Upload u;
    const Bytes data = counting(30);
    // Counts run 28 after the size, 60 and 82 after the pieces, and 94 after the closing. The host
    // answers the closing with 249 at the same 94.
    u.announce(30);
    u.frame(238, Bytes(data.begin(), data.begin() + 20));
    u.frame(238, Bytes(data.begin() + 20, data.end()));
    u.frame(249, {});
    EXPECT_EQ(u.run(), 249);
    EXPECT_EQ(u.s.stored, data);
    EXPECT_EQ(u.s.notes, (std::vector<Note>{{4, 30}, {3, 239}, {5, 20}, {5, 30}}));
    const std::vector<Bytes> expected = {
        blockFrame(253, {}, 12),  // counted opening request, twice
        blockFrame(253, {}, 12),
        u.request(28),  // later requests are not counted
        u.request(60),           u.request(82), blockFrame(249, {}, 94),
    };
    EXPECT_EQ(u.s.peer.writes, expected);
    // The first read takes 16 bytes, exactly a header plus the 4-byte size. Later reads use the
    // buffer's 1024.
    EXPECT_EQ(u.s.peer.readCapacities, (std::vector<int>{16, 1024, 1024, 1024}));
}

TEST(ReceiveStream, EmptyUploadClosesAtOnce) {
    Upload u;
    u.announce(0);
    u.frame(249, {});
    EXPECT_EQ(u.run(), 249);
    EXPECT_TRUE(u.s.stored.empty());
}

TEST(ReceiveStream, Failures) {
    struct Case {
        const char* name;
        void (*script)(Upload&);
        int code;
        Bytes lastWrite;  // at the count reached
    };
    // The expected last write for the cases that fail once the size frame has been counted to 28.
    static const Bytes abort28 = blockFrame(251, {}, 28);
    const Case cases[] = {
        {"no announcement", [](Upload&) {}, 244, blockFrame(251, {}, 12)},
        {"announcement without a size", [](Upload& u) { u.frame(238, {}); }, 244,
         blockFrame(251, {}, 24)},
        {"size refused by the window side",
         [](Upload& u) {
             // With totalAnswer at 1 the announced size is refused. The result is 242, with an
             // abort at 28.
             u.s.totalAnswer = 1;
             u.announce(10);
         },
         242, abort28},
        {"data does not come", [](Upload& u) { u.announce(10); }, 244, abort28},
        {"storing fails",
         [](Upload& u) {
             // Storing the 10 data bytes fails. This path ends with command frame 248 instead of a
             // block abort.
             u.s.storeFails = true;
             u.announce(10);
             u.frame(238, Bytes(10));
         },
         248, commandFrame(1, 248)},
        {"closing frame is not 249",
         [](Upload& u) {
             u.announce(10);
             u.frame(238, Bytes(10));
             // A one-byte data frame arrives where the closing should be, after all 10 announced
             // bytes. It fails with 248 and is aborted at 63 (50 + 13).
             u.frame(238, Bytes(1));
         },
         248, blockFrame(251, {}, 63)},
        {"payload length disagrees with the frame",
         [](Upload& u) {
             u.announce(10);
             // Built by hand so that byte 6, the payload length field, can claim 200 while 10
             // bytes arrive. The count is advanced by the 22 bytes sent.
             Bytes f = blockFrame(238, Bytes(10), u.count + 22);
             f[6] = 200;
             u.count += 22;
             u.s.peer.reply(f);
         },
         244, blockFrame(251, {}, 50)},
        {"empty data frame",
         [](Upload& u) {
             u.announce(10);
             // A data frame with no payload fails, aborted at 40 (28 + 12).
             u.frame(238, {});
         },
         244, blockFrame(251, {}, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Upload u;
        c.script(u);
        EXPECT_EQ(u.run(), c.code);
        ASSERT_FALSE(u.s.peer.writes.empty());
        // Each failure's last write carries the count reached, without adding its own length.
        EXPECT_EQ(u.s.peer.writes.back(), c.lastWrite);
    }
}

}  // namespace
}  // namespace bx::link::test
