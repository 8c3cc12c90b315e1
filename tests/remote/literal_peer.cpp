/*
 * This file runs the block-frame exchange of a ProgrammerLink in both directions, with every data
 * frame acknowledged. sendFrame retries a counted frame up to ten times. It accepts an
 * acknowledgment only if the acknowledgment's counter equals link.exchangeCount after the frame
 * was built. receiveFrame accepts a frame only if the frame's counter equals the previous
 * exchangeCount plus the frame's length, and then stores that counter. Both stream functions reset
 * exchangeCount to 0 before their first frame, and they answer any failure with a single uncounted
 * abort frame. readVerdict reads one 8-byte reply outside this exchange.
 */
#include "literal_peer.h"

#include "link/procedures.h"

namespace bx::remote::test::literal {

using namespace bx::link;

namespace {

// Bounds the retries in sendFrame and the used attempts in receiveFrame.
constexpr int kAttempts = 10;

// A header-only, uncounted frame, written once, with no reply awaited.
void postFrame(ProgrammerLink& link, uint16_t code) {
    uint8_t frame[kBlockHeader];
    int length = buildBlockFrame(link, frame, code, nullptr, 0, false);
    link.write(&link, frame, length);
}

BlockReply sendFrame(ProgrammerLink& link, const uint8_t* frame, int frameLength) {
    bool resend = true;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (resend) link.write(&link, frame, frameLength);
        uint8_t reply[kBlockHeader] = {};
        int n = link.read(&link, reply, int(kBlockHeader), kReplyTimeoutMs);
        // Only a timeout or read error resends the same frame.
        if (n <= 0) {
            resend = true;
            continue;
        }
        const BlockFrame ack = BlockFrame::read(reply);
        // A short reply, or one claiming more than a header, is ignored. The loop waits again
        // without resending, but the attempt is used.
        if (n < int(kBlockHeader) || ack.length > kBlockHeader) {
            resend = false;
            continue;
        }
        const int code = ack.code & 0xFF;
        if (code == CodeResend) {
            resend = true;
            continue;
        }
        // An abort ends the exchange whatever its counter says.
        if (code == CodeAbort) return {CodeAbort, ack.payloadLength, ack.counter};
        // An acknowledgment for another exchange is stale, so the loop waits for the right one
        // without resending.
        if (ack.counter != link.exchangeCount) {
            resend = false;
            continue;
        }
        // The acknowledgment's payloadLength becomes the reply's second field.
        // sendStreamBlockFrames reads that field as ack.extra, the receiver's frame size.
        return {code, ack.payloadLength, ack.counter};
    }
    // Ten attempts without an acceptable acknowledgment count as an abort, with both other fields
    // zero.
    return {CodeAbort, 0, 0};
}

BlockReply sendCounted(ProgrammerLink& link, uint8_t* frame, uint16_t code, const uint8_t* payload,
                       int length) {
    int frameLength = buildBlockFrame(link, frame, code, payload, length, true);
    return sendFrame(link, frame, frameLength);
}

int receiveFrame(ProgrammerLink& link, const uint8_t* request, int requestLength, uint8_t* buffer,
                 int capacity) {
    uint8_t resendRequest[kBlockHeader];
    const int resendLength = buildBlockFrame(link, resendRequest, CodeResend, nullptr, 0, false);
    int used = 0, discarded = 0;
    bool resend = true;
    // Timeouts, oversize lengths and out-of-order counters use attempts. Malformed frames and
    // duplicates only add to discarded, which is capped at 1000.
    while (used < kAttempts && discarded < 1000) {
        if (resend) link.write(&link, request, requestLength);
        int n = link.read(&link, buffer, capacity, kReplyTimeoutMs);
        if (n <= 0) {
            resend = true;
            ++used;
            continue;
        }
        // The first 16-bit word is the frame's declared length. A frame declaring more than the
        // buffer holds is skipped without asking for a resend.
        if (n >= 2 && get16(buffer) > capacity) {
            resend = false;
            ++used;
            continue;
        }
        // A frame shorter than a header, or not as long as it declares, triggers an explicit
        // resend request instead of resending the request.
        if (n < int(kBlockHeader) || get16(buffer) != n) {
            link.write(&link, resendRequest, resendLength);
            resend = false;
            ++discarded;
            continue;
        }
        const uint32_t counter = get32(buffer + 8);
        if (counter <= link.exchangeCount) {  // duplicate: dropped unanswered
            resend = false;
            ++discarded;
            continue;
        }
        // For example, with exchangeCount 100, a 40-byte frame must carry 140. A counter past that
        // counts as a used attempt.
        if (counter == link.exchangeCount + uint32_t(n)) {
            link.exchangeCount = counter;
            return n;
        }
        resend = false;
        ++used;
    }
    return 0;
}

}  // namespace

// First the job code goes out, then the 4-byte stream length, then data pieces, then Done. Each
// step needs a CodeReady acknowledgment, or that code is returned.
int sendStreamBlockFrames(ProgrammerLink& link, uint32_t jobType) {
    uint8_t frame[kBlockHeader + kMaxBlockPayload];
    link.exchangeCount = 0;
    BlockReply ack = sendCounted(link, frame, uint16_t(jobType), nullptr, 0);
    if (ack.code != CodeReady) return ack.code;
    uint8_t size[4];
    put32(size, link.streamLength);
    ack = sendCounted(link, frame, CodeData, size, 4);
    if (ack.code != CodeReady) return ack.code;
    notifyLink(link, NotifyTotal, link.streamLength);
    uint32_t sent = 0;
    for (;;) {
        // The receiver's acknowledged frame size minus the header sets the next piece's limit. For
        // example, kBlockHeader + 512 allows 512 bytes, capped at kMaxBlockPayload.
        int maximum = int(ack.extra) - int(kBlockHeader);
        if (maximum > kMaxBlockPayload) maximum = kMaxBlockPayload;
        if (maximum <= 0) break;
        const uint8_t* piece = nullptr;
        int n = link.nextChunk(&link, &piece, maximum);
        if (n <= 0) break;
        ack = sendCounted(link, frame, CodeData, piece, n);
        if (ack.code != CodeReady) return ack.code;
        sent += uint32_t(n);
        notifyLink(link, NotifyProgress, sent);
    }
    // The pieces must add up to streamLength exactly before Done is sent.
    if (sent != link.streamLength) return CodeShortStream;
    ack = sendCounted(link, frame, CodeDone, nullptr, 0);
    return ack.code == CodeDone ? CodeDone : CodeTransferError;
}

int receiveStream(ProgrammerLink& link, uint8_t* buffer, int maxFrame) {
    uint8_t request[kBlockHeader];
    link.exchangeCount = 0;
    int requestLength = buildBlockFrame(link, request, CodeReady, nullptr, 0, true);
    // The first reply must hold at least 16 bytes, and the stream's size is read right after the
    // header.
    if (receiveFrame(link, request, requestLength, buffer, 16) < 16) {
        postFrame(link, CodeAbort);
        return CodeNoReply;
    }
    const uint32_t size = get32(buffer + kBlockHeader);
    // The total must be accepted with CodeReady before any data is requested.
    if (notifyLink(link, NotifyTotal, size) != CodeReady) {
        postFrame(link, CodeAbort);
        return CodeSizeRejected;
    }
    uint64_t received = 0;
    for (;;) {
        requestLength = buildBlockFrame(link, request, CodeReady, nullptr, 0, false);
        // Each request announces maxFrame in bytes 6 and 7, which buildBlockFrame does not fill
        // in.
        put16(request + 6, uint16_t(maxFrame));
        int n = receiveFrame(link, request, requestLength, buffer, maxFrame);
        if (n == 0) {
            postFrame(link, CodeAbort);
            return CodeNoReply;
        }
        // Once size bytes have arrived, the next frame must be Done. With size 0, that is the very
        // first frame.
        if (received >= size) {
            if ((get16(buffer + 4) & 0xFF) == CodeDone) {
                postFrame(link, CodeDone);
                return CodeDone;
            }
            postFrame(link, CodeAbort);
            return CodeSizeRefused;
        }
        const int payload = n - int(kBlockHeader);
        // An empty payload, or a chunk the link refuses to store, ends the stream with an abort.
        if (payload <= 0 || !link.storeChunk(&link, buffer + kBlockHeader, payload)) {
            postFrame(link, CodeAbort);
            return CodeSizeRefused;
        }
        received += uint64_t(payload);
        // Progress is reported as the low 32 bits of the total received.
        notifyLink(link, NotifyProgress, uint32_t(received));
    }
}

int readVerdict(ProgrammerLink& link) {
    uint8_t reply[8] = {};
    int n = link.read(&link, reply, 8, kReplyTimeoutMs);
    // The code is the low byte of the 16-bit word at offset 4. A reply shorter than 8 bytes, or a
    // timeout, gives 0.
    return n >= 8 ? get16(reply + 4) & 0xFF : 0;
}

}  // namespace bx::remote::test::literal
