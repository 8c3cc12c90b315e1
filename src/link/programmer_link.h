// The transport-neutral link to one programmer: the state of one transfer and
// the six operations every exchange procedure is written against. The USB
// transport (usb_job_context.h) and the network transport fill it in.
#pragma once

#include <cstdint>

namespace bx::link {

struct ProgrammerLink;

// Sends bytes to the programmer; the result is not looked at.
using LinkWriteFn = int (*)(ProgrammerLink* link, const uint8_t* data, int length);
// Receives at most capacity bytes, waiting at most timeoutMs; the byte count,
// 0 when nothing arrived (never negative).
using LinkReadFn = int (*)(ProgrammerLink* link, uint8_t* buffer, int capacity, int timeoutMs);
// Hands out the next piece of outgoing data (at most maximum bytes): points
// *out into the job's buffer and returns the length; 0 or less: no more data.
using LinkNextChunkFn = int (*)(ProgrammerLink* link, const uint8_t** out, int maximum);
// Appends received payload to the job's buffer; 0 means failure. The function
// must refuse data that does not fit its buffer.
using LinkStoreChunkFn = int (*)(ProgrammerLink* link, const uint8_t* data, int length);
// Reports to the window side (kinds below). Its result matters only for
// NotifyTotal in the receive procedure, which goes on only on CodeReady.
using LinkNotifyFn = int (*)(ProgrammerLink* link, int kind, uint32_t value);
// Releases what the transport context owns when the job ends.
using LinkFinishFn = void (*)(ProgrammerLink* link);

// Notification kinds passed to notify.
enum NotifyKind : int {
    NotifyCode = 3,      // value: 239 started, 240 no response, 245, 246, 248
    NotifyTotal = 4,     // value: total byte count of the transfer
    NotifyProgress = 5,  // value: bytes transferred so far
};

// What a block-frame exchange learns about its peer during one transfer
// (block-frame transfers run over the network only).
struct PeerTraits {
    // The peer answered a repeated frame at once: a sender may then repeat a
    // frame long before the reply time-out (see sendBlockFrame).
    bool answersRepeats = false;
    uint32_t probeCounter = 0;  // counter of the frame sent twice to find that out
    int64_t probeUntilMs = 0;   // a second acknowledgement of it counts until then
    int64_t roundTripUs = 0;    // smoothed time from a frame to its acknowledgement
    // The receiver's verdict (199 good, 200 unusable) when it came in place
    // of the acknowledgement of the closing frame; 0 when it did not.
    int verdict = 0;
};

struct ProgrammerLink {
    void* context = nullptr;     // the filling transport's job context
    uint32_t streamLength = 0;   // payload bytes a send job sends; 0 for receive jobs
    uint32_t exchangeCount = 0;  // bytes of the counted frames of the current block transfer
    uint32_t jobType = 0;
    LinkWriteFn write = nullptr;
    LinkReadFn read = nullptr;
    LinkNextChunkFn nextChunk = nullptr;
    LinkStoreChunkFn storeChunk = nullptr;  // may be absent (USB)
    LinkNotifyFn notify = nullptr;          // may be absent
    LinkFinishFn finish = nullptr;          // may be absent
    PeerTraits peer;                        // block-frame transfers only
};

// notify when present, else 0.
inline int notifyLink(ProgrammerLink& link, int kind, uint32_t value) {
    return link.notify ? link.notify(&link, kind, value) : 0;
}

// Shared by the transports' nextChunk: hands out data[*position..length) in
// pieces of at most maximum bytes and advances *position. 0 at the end.
inline int takeChunk(const uint8_t* data, int32_t length, int32_t* position, int maximum,
                     const uint8_t** out) {
    int32_t left = length - *position;
    if (left <= 0 || maximum <= 0) return 0;
    int n = left < maximum ? left : maximum;
    *out = data + *position;
    *position += n;
    return n;
}

}  // namespace bx::link
