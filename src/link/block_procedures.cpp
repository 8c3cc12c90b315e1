// The block-frame procedures: counted frames with acknowledgements, the
// download with block frames and the upload from the peer.
#include <cstring>

#include "link/procedures.h"

namespace bx::link {

namespace {

int attemptsFor(int budgetMs) {
    int attempts = budgetMs / kReplyTimeoutMs;
    return attempts < kMinBlockAttempts ? kMinBlockAttempts : attempts;
}

// An uncounted frame without payload, written without waiting.
void postBlockFrame(ProgrammerLink& link, uint16_t code) {
    uint8_t frame[kBlockHeader];
    int length = buildBlockFrame(link, frame, code, nullptr, 0, false);
    link.write(&link, frame, length);
}

BlockReply sendCountedFrame(ProgrammerLink& link, uint8_t* frame, uint16_t code,
                            const uint8_t* payload, int length) {
    int frameLength = buildBlockFrame(link, frame, code, payload, length, true);
    return sendBlockFrame(link, frame, frameLength, kBlockBudgetMs);
}

}  // namespace

int buildBlockFrame(ProgrammerLink& link, uint8_t* frame, uint16_t code, const uint8_t* payload,
                    int length, bool counted) {
    const int frameLength = int(kBlockHeader) + length;
    if (counted) link.exchangeCount += uint32_t(frameLength);
    BlockFrame{uint16_t(frameLength), kBlockFormat, code, uint16_t(length), link.exchangeCount}
        .write(frame);
    if (length > 0) std::memcpy(frame + kBlockHeader, payload, size_t(length));
    return frameLength;
}

BlockReply sendBlockFrame(ProgrammerLink& link, const uint8_t* frame, int frameLength,
                          int budgetMs) {
    const int attempts = attemptsFor(budgetMs);
    bool resend = true;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (resend) link.write(&link, frame, frameLength);
        uint8_t reply[kBlockHeader] = {};
        int n = link.read(&link, reply, int(kBlockHeader), kReplyTimeoutMs);
        if (n <= 0) {
            resend = true;
            continue;
        }
        const BlockFrame ack = BlockFrame::read(reply);
        // Incomplete, or carrying a payload: not an acknowledgement.
        if (n < int(kBlockHeader) || ack.length > kBlockHeader) {
            resend = false;
            continue;
        }
        const int code = ack.code & 0xFF;
        if (code == CodeResend) {
            resend = true;
            continue;
        }
        if (code == CodeAbort) return {CodeAbort, ack.payloadLength, ack.counter};
        // An acknowledgement of an earlier frame: the one for this frame may follow.
        if (ack.counter != link.exchangeCount) {
            resend = false;
            continue;
        }
        return {code, ack.payloadLength, ack.counter};
    }
    return {CodeAbort, 0, 0};
}

int sendStreamBlockFrames(ProgrammerLink& link, uint32_t jobType) {
    uint8_t frame[kBlockHeader + kMaxBlockPayload];
    link.exchangeCount = 0;
    BlockReply ack = sendCountedFrame(link, frame, uint16_t(jobType), nullptr, 0);
    if (ack.code != CodeReady) {
        notifyLink(link, NotifyCode, CodeNoResponse);
        return ack.code;
    }
    const uint32_t total = link.streamLength;
    uint8_t size[4];
    put32(size, total);
    ack = sendCountedFrame(link, frame, CodeData, size, 4);
    if (ack.code != CodeReady) {
        notifyLink(link, NotifyCode, CodeSizeRefused);
        return ack.code;
    }
    notifyLink(link, NotifyTotal, total);
    notifyLink(link, NotifyCode, CodeStarted);

    uint32_t sent = 0;
    for (;;) {
        // The acknowledgement names the largest frame the peer takes next.
        int maximum = int(ack.extra) - int(kBlockHeader);
        if (maximum > kMaxBlockPayload) maximum = kMaxBlockPayload;
        if (maximum <= 0) break;
        const uint8_t* piece = nullptr;
        int n = link.nextChunk(&link, &piece, maximum);
        if (n <= 0 || n > maximum) break;
        ack = sendCountedFrame(link, frame, CodeData, piece, n);
        if (ack.code != CodeReady) {
            notifyLink(link, NotifyCode, CodeTransferError);
            return ack.code;
        }
        sent += uint32_t(n);
        notifyLink(link, NotifyProgress, sent);
    }
    if (sent == total) {
        ack = sendCountedFrame(link, frame, CodeDone, nullptr, 0);
        return ack.code == CodeDone ? CodeDone : CodeTransferError;
    }
    int length = buildBlockFrame(link, frame, CodeAbort, nullptr, 0, true);
    link.write(&link, frame, length);
    notifyLink(link, NotifyCode, CodeShortStream);
    return CodeShortStream;
}

int receiveBlockFrame(ProgrammerLink& link, const uint8_t* request, int requestLength,
                      uint8_t* buffer, int capacity, int budgetMs) {
    uint8_t resendRequest[kBlockHeader];
    const int resendLength = buildBlockFrame(link, resendRequest, CodeResend, nullptr, 0, false);
    const int attempts = attemptsFor(budgetMs);
    int used = 0;
    int discarded = 0;
    bool resend = true;
    // A dropped frame uses up no attempt until the cap on such frames is reached.
    auto discard = [&] {
        resend = false;
        if (++discarded > kMaxDiscardedFrames) ++used;
    };
    while (used < attempts) {
        if (resend) link.write(&link, request, requestLength);
        int n = link.read(&link, buffer, capacity, kReplyTimeoutMs);
        if (n <= 0) {
            resend = true;
            ++used;
            continue;
        }
        if (n >= 2 && get16(buffer) > capacity) {
            resend = false;
            ++used;
            continue;
        }
        if (n < int(kBlockHeader) || get16(buffer) != n) {
            link.write(&link, resendRequest, resendLength);
            discard();
            continue;
        }
        const uint32_t counter = get32(buffer + 8);
        if (counter <= link.exchangeCount) {
            discard();
            continue;
        }
        if (counter == link.exchangeCount + uint32_t(n)) {
            link.exchangeCount = counter;
            return n;
        }
        resend = false;
        ++used;
    }
    return 0;
}

int receiveStream(ProgrammerLink& link, uint8_t* buffer, int maxFrame) {
    // The announcement carries the size as a u32 payload.
    constexpr int kAnnouncement = int(kBlockHeader) + 4;
    if (maxFrame < kAnnouncement || maxFrame > 0xFFFF) return CodeNoReply;
    uint8_t request[kBlockHeader];
    link.exchangeCount = 0;
    int requestLength = buildBlockFrame(link, request, CodeReady, nullptr, 0, true);
    if (receiveBlockFrame(link, request, requestLength, buffer, kAnnouncement, kBlockBudgetMs) <
        kAnnouncement) {
        postBlockFrame(link, CodeAbort);
        return CodeNoReply;
    }
    const uint32_t size = get32(buffer + kBlockHeader);
    if (notifyLink(link, NotifyTotal, size) != CodeReady) {
        postBlockFrame(link, CodeAbort);
        return CodeSizeRejected;
    }
    notifyLink(link, NotifyCode, CodeStarted);

    uint64_t received = 0;
    for (;;) {
        requestLength = buildBlockFrame(link, request, CodeReady, nullptr, 0, false);
        put16(request + 6, uint16_t(maxFrame));  // the largest frame the host accepts
        int n = receiveBlockFrame(link, request, requestLength, buffer, maxFrame, kBlockBudgetMs);
        if (n == 0) {
            postBlockFrame(link, CodeAbort);
            return CodeNoReply;
        }
        const BlockFrame frame = BlockFrame::read(buffer);
        if (received >= size) {
            if ((frame.code & 0xFF) == CodeDone) {
                postBlockFrame(link, CodeDone);
                return CodeDone;
            }
            postBlockFrame(link, CodeAbort);
            return CodeSizeRefused;
        }
        // The payload is what arrived after the header; a frame that claims
        // another length, or brings nothing, is corrupt.
        const int payload = n - int(kBlockHeader);
        if (payload <= 0 || frame.payloadLength != payload) {
            postBlockFrame(link, CodeAbort);
            return CodeNoReply;
        }
        if (!link.storeChunk || !link.storeChunk(&link, buffer + kBlockHeader, payload)) {
            postCommand(link, 1, CodeSizeRefused, 0);
            return CodeSizeRefused;
        }
        received += uint64_t(payload);
        notifyLink(link, NotifyProgress, uint32_t(received));
    }
}

}  // namespace bx::link
