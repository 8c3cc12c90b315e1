// The exchange procedures: command frames, raw blocks, block frames and the
// whole-stream send and receive. They run on a job's worker thread, talk to
// the programmer only through the link's operations and return the one-byte
// response codes of frames.h unchanged.
#pragma once

#include <cstdint>

#include "link/frames.h"
#include "link/programmer_link.h"

namespace bx::link {

struct UsbPort;

constexpr int kReplyTimeoutMs = 5000;      // per reply and per attempt
constexpr int kSizeTimeoutMs = 10000;      // the raw size announcement
constexpr int kPortTimeoutMs = 3000;       // port commands outside jobs
constexpr int kBlockBudgetMs = 25000;      // budget of one block-frame exchange
constexpr int kRawBlockAttempts = 5;       // sends of one raw block on resend requests
constexpr int kMinBlockAttempts = 10;      // attempts of one block-frame exchange, at least
constexpr int kMaxBlockPayload = 1024;     // largest payload of a sent block frame
constexpr int kReceiveFrameLength = 1024;  // largest frame the host accepts when receiving
// A peer may send frames that are dropped without using up an attempt (wrong
// length, duplicates). After this many such frames in one receiveBlockFrame
// call, every further one uses up an attempt, so a peer flooding stale frames
// ends the exchange after at most this many plus the attempts.
constexpr int kMaxDiscardedFrames = 64;
// A block-frame sender whose peer answers repeated frames repeats a frame
// after a few round trips (at least this, at most the next), doubling the
// wait up to kQuickResendMaxMs, which is above the reply time-out so a peer
// that waits for silence before it asks again still gets it.
constexpr int kQuickResendMinMs = 10;
constexpr int kQuickResendFirstMaxMs = 1000;
constexpr int kQuickResendMaxMs = 6000;
// How long after the size frame's copy a second acknowledgement of it shows
// that the peer answers repeats (a peer asking again by itself waits longer).
constexpr int kProbeWindowMs = 2000;
// Copies of the size frame sent before it (see sendStreamBlockFrames).
constexpr int kSizeCopies = 3;

// The acknowledgement of a block frame (code masked to 8 bits).
struct BlockReply {
    int code = CodeAbort;
    uint16_t extra = 0;    // offset-6 value: the largest frame the peer accepts next
    uint32_t counter = 0;  // the peer's exchange counter
};

// Sends {8, command, parameter, 0} and reads an 8-byte reply (5000 ms).
// Returns {8, command & 0xFF, reply code, reply offset-6 value}; the code is
// 244 when no complete reply arrived.
CommandFrame sendCommand(ProgrammerLink& link, uint16_t command, uint16_t parameter);
// Sends {8, command, parameter, extra} without waiting.
void postCommand(ProgrammerLink& link, uint16_t command, uint16_t parameter, uint16_t extra);
// Reads one 8-byte reply; fills command and code (when not null) from its
// offsets 2 and 4. False when no complete reply arrived.
bool readReply(ProgrammerLink& link, int* command, int* code, int timeoutMs);
// Sends bare bytes and waits for the reply, sending again on 250 (at most 5
// sends). Returns {8, 1, code, extra}; code 251 when nothing valid came back.
CommandFrame sendRawBlock(ProgrammerLink& link, const uint8_t* data, int length, int timeoutMs);
// Download over raw blocks (job types 187, 188, 196): opening command, the
// big-endian size, the pieces the programmer asks for, the closing 249.
// 249 on success, else the failing code.
int sendStreamCommandFrames(ProgrammerLink& link, uint32_t jobType);

// Writes a block frame {length, 6, code, length of payload, counter} followed
// by the payload into frame (room for kBlockHeader + length). A counted frame
// adds its length to exchangeCount first. Returns the frame length.
int buildBlockFrame(ProgrammerLink& link, uint8_t* frame, uint16_t code, const uint8_t* payload,
                    int length, bool counted);
// Sends one counted frame and waits for the acknowledgement carrying the
// host's exchangeCount; code 251 when none came within the attempts.
BlockReply sendBlockFrame(ProgrammerLink& link, const uint8_t* frame, int frameLength,
                          int budgetMs);
// Download with block frames (job types 179, 180). 249 on success.
int sendStreamBlockFrames(ProgrammerLink& link, uint32_t jobType);
// Sends request and waits for the next frame of the peer (at most capacity
// bytes) into buffer; the frame's length, 0 when none came within the attempts.
int receiveBlockFrame(ProgrammerLink& link, const uint8_t* request, int requestLength,
                      uint8_t* buffer, int capacity, int budgetMs);
// The receiver's verdict after a block-frame download: the code of the next
// command frame {8, 6, code} within timeoutMs, skipping anything else
// (repeated acknowledgements, log lines); the verdict that came in place of
// the closing acknowledgement when it did. A peer that answers repeats is
// sent the closing frame again after quiet whiles (it answers with the
// verdict). 0 when none came.
int readVerdict(ProgrammerLink& link, int timeoutMs);
// Upload from the peer (job types 177, 178) into the link's storeChunk, with
// frames of at most maxFrame bytes (16..65535, else 244 at once) received into
// buffer.
// 249 on success.
int receiveStream(ProgrammerLink& link, uint8_t* buffer, int maxFrame);

// A command to the connected programmer outside jobs: sends
// {8, command, parameter, 0} and reads one reply (3000 ms) into reply (or a
// local 8-byte buffer when reply is null or smaller). Returns the reply's code
// (offset 4), 244 when no complete reply arrived; *replyLength (when not null)
// gets the bytes received.
int portCommand(UsbPort& port, uint16_t command, uint16_t parameter, uint8_t* reply = nullptr,
                int replyCapacity = 0, int* replyLength = nullptr);

}  // namespace bx::link
