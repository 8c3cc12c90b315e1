// The block-frame procedures: counted frames with acknowledgements, the
// download with block frames and the upload from the peer.
#include <chrono>
#include <cstring>

#include "link/procedures.h"
#include "platform/clock.h"

namespace bx::link {

namespace {

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first wait for an acknowledgement of a peer that answers repeats: a
// few round trips, within bounds.
int quickFirstWaitMs(const PeerTraits& peer) {
    int64_t ms = peer.roundTripUs * 3 / 1000 + kQuickResendMinMs;
    if (ms > kQuickResendFirstMaxMs) ms = kQuickResendFirstMaxMs;
    return int(ms);
}

// The closing frame may be answered by the receiver's verdict (a command
// frame {8, 6, 199 or 200}) instead of the acknowledgement, when that was lost.
bool isVerdict(const uint8_t* reply, int n) {
    if (n < int(kCommandHeader) || get16(reply) != kCommandHeader || get16(reply + 2) != 6)
        return false;
    const int code = get16(reply + 4) & 0xFF;
    return code == CodeVerified || code == CodeUnusable;
}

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
    const bool closing = (get16(frame + 4) & 0xFF) == CodeDone;
    PeerTraits& peer = link.peer;
    // A peer that answers repeats at once gets the frame again after a few
    // round trips, then after doubling waits (up to more than the reply
    // time-out), within the time the attempts would take. Any other peer
    // keeps the rhythm of one send per reply time-out.
    bool quick = peer.answersRepeats;
    const int64_t firstSend = nowUs();
    const int64_t deadline = firstSend + int64_t(attempts) * kReplyTimeoutMs * 1000;
    int wait = quick ? quickFirstWaitMs(peer) : kReplyTimeoutMs;
    int used = 0;
    int sends = 0;
    bool resend = true;
    for (;;) {
        int timeout = kReplyTimeoutMs;
        if (quick) {
            const int64_t left = (deadline - nowUs()) / 1000;
            if (left <= 0) break;
            timeout = left < wait ? int(left) : wait;
        } else if (used >= attempts) {
            break;
        }
        if (resend) {
            link.write(&link, frame, frameLength);
            ++sends;
        }
        uint8_t reply[kBlockHeader] = {};
        int n = link.read(&link, reply, int(kBlockHeader), timeout);
        if (n <= 0) {
            resend = true;
            ++used;
            if (quick && wait < kQuickResendMaxMs)
                wait = wait * 2 < kQuickResendMaxMs ? wait * 2 : kQuickResendMaxMs;
            continue;
        }
        if (closing && isVerdict(reply, n)) {
            peer.verdict = get16(reply + 4) & 0xFF;
            return {CodeDone, 0, link.exchangeCount};
        }
        const BlockFrame ack = BlockFrame::read(reply);
        // Incomplete, or carrying a payload: not an acknowledgement.
        if (n < int(kBlockHeader) || ack.length > kBlockHeader) {
            resend = false;
            if (!quick) ++used;
            continue;
        }
        const int code = ack.code & 0xFF;
        if (code == CodeResend) {
            resend = true;
            ++used;
            continue;
        }
        if (code == CodeAbort) return {CodeAbort, ack.payloadLength, ack.counter};
        // An acknowledgement of an earlier frame: the one for this frame may follow.
        if (ack.counter != link.exchangeCount) {
            // A second acknowledgement of the probe frame, soon after it: the
            // peer answers repeated frames.
            if (peer.probeCounter != 0 && ack.counter == peer.probeCounter &&
                int64_t(steadyTickMs()) <= peer.probeUntilMs) {
                peer.answersRepeats = true;
                peer.probeCounter = 0;
                quick = true;
                wait = quickFirstWaitMs(peer);
            }
            resend = false;
            if (!quick) ++used;
            continue;
        }
        if (sends == 1) {
            const int64_t sample = nowUs() - firstSend;
            peer.roundTripUs = peer.roundTripUs ? (peer.roundTripUs * 7 + sample) / 8 : sample;
        }
        return {code, ack.payloadLength, ack.counter};
    }
    return {CodeAbort, 0, 0};
}

int sendStreamBlockFrames(ProgrammerLink& link, uint32_t jobType) {
    uint8_t frame[kBlockHeader + kMaxBlockPayload];
    link.exchangeCount = 0;
    link.peer = {};
    // The opening goes out twice, back to back: until the peer has shown
    // that it answers repeats, a lost frame costs a whole reply time-out.
    int frameLength = buildBlockFrame(link, frame, uint16_t(jobType), nullptr, 0, true);
    link.write(&link, frame, frameLength);
    BlockReply ack = sendBlockFrame(link, frame, frameLength, kBlockBudgetMs);
    if (ack.code != CodeReady) {
        notifyLink(link, NotifyCode, CodeNoResponse);
        return ack.code;
    }
    const uint32_t total = link.streamLength;
    uint8_t size[4];
    put32(size, total);
    // Copies of the size frame go out first: a peer that answers repeated
    // frames acknowledges each, which lets the data phase repeat lost frames
    // sooner; any other peer drops them. They also carry the size past a loss.
    frameLength = buildBlockFrame(link, frame, CodeData, size, 4, true);
    for (int i = 0; i < kSizeCopies; ++i) link.write(&link, frame, frameLength);
    link.peer.probeCounter = link.exchangeCount;
    link.peer.probeUntilMs = int64_t(steadyTickMs()) + kProbeWindowMs;
    ack = sendBlockFrame(link, frame, frameLength, kBlockBudgetMs);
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
    // What goes out before the next read: the request at first; after a
    // silence the resend request (a sender waiting on its own time-out
    // ignores a repeated acknowledgement, which only restarts that wait, but
    // answers this at once, whichever of its frame or our acknowledgement
    // was lost); nothing after a frame that was not the next one.
    const uint8_t* next = request;
    int nextLength = requestLength;
    // A dropped frame uses up no attempt until the cap on such frames is reached.
    auto discard = [&] {
        next = nullptr;
        if (++discarded > kMaxDiscardedFrames) ++used;
    };
    while (used < attempts) {
        if (next) link.write(&link, next, nextLength);
        int n = link.read(&link, buffer, capacity, kReplyTimeoutMs);
        if (n <= 0) {
            next = resendRequest;
            nextLength = resendLength;
            ++used;
            continue;
        }
        if (n >= 2 && get16(buffer) > capacity) {
            next = nullptr;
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
            // A repeated frame: its acknowledgement was lost or is late.
            // Answering at once spares the sender its time-out.
            if (discarded < kMaxDiscardedFrames) link.write(&link, request, requestLength);
            discard();
            continue;
        }
        if (counter == link.exchangeCount + uint32_t(n)) {
            link.exchangeCount = counter;
            return n;
        }
        next = nullptr;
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
    link.peer = {};
    int requestLength = buildBlockFrame(link, request, CodeReady, nullptr, 0, true);
    // The first request acknowledges the opening; it goes out twice, so one
    // loss does not cost the sender a reply time-out.
    link.write(&link, request, requestLength);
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

namespace bx::link {

int readVerdict(ProgrammerLink& link, int timeoutMs) {
    if (link.peer.verdict) return link.peer.verdict;
    // A peer that answers repeats answers a repeated closing frame with its
    // verdict again, so a lost verdict is asked for after a quiet while.
    const bool quick = link.peer.answersRepeats;
    uint8_t closing[kBlockHeader];
    BlockFrame{uint16_t(kBlockHeader), kBlockFormat, CodeDone, 0, link.exchangeCount}.write(
        closing);
    int wait = quickFirstWaitMs(link.peer);
    const int64_t deadline = nowUs() + int64_t(timeoutMs) * 1000;
    for (;;) {
        const int64_t left = (deadline - nowUs()) / 1000;
        if (left <= 0) return 0;
        uint8_t reply[kBlockHeader] = {};
        const int timeout = quick && wait < left ? wait : int(left);
        int n = link.read(&link, reply, int(sizeof reply), timeout);
        if (n <= 0) {
            if (!quick || timeout == int(left)) return 0;
            link.write(&link, closing, int(kBlockHeader));
            wait = wait * 2 < kQuickResendMaxMs ? wait * 2 : kQuickResendMaxMs;
            continue;
        }
        // Repeated acknowledgements and other messages are not the verdict.
        if (n >= int(kCommandHeader) && get16(reply) == kCommandHeader && get16(reply + 2) == 6)
            return get16(reply + 4) & 0xFF;
    }
}

}  // namespace bx::link
