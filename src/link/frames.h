// The programmer packet protocol: command frames, block frames and the
// one-byte response codes. All multi-byte frame fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bx::link {

enum Code : uint8_t {
    CodeReady = 253,
    CodeBadSize = 252,
    CodeAbort = 251,
    CodeResend = 250,
    CodeDone = 249,
    CodeSizeRefused = 248,
    CodeShortStream = 246,
    CodeTransferError = 245,
    CodeNoReply = 244,
    CodeSizeRejected = 242,
    CodeNoResponse = 240,
    CodeStarted = 239,
    CodeData = 238,
    CodeVerified = 199,
    CodeUnusable = 200,  // the receiver's verdict: data received but not usable
};

// Job types (also the first code a stream procedure sends).
enum JobType : uint32_t {
    JobReceiveFirmware = 177,
    JobReceiveProject = 178,
    JobSendFirmwareNet = 179,
    JobSendProjectNet = 180,
    JobFirmwareFile = 187,
    JobFirmwareHex = 188,
    JobDownload = 196,
};

constexpr size_t kCommandHeader = 8;
constexpr size_t kBlockHeader = 12;
constexpr uint16_t kBlockFormat = 6;

inline uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// CommandFrame header: length, command, parameter (reply code), extra.
struct CommandFrame {
    uint16_t length = 8;
    uint16_t command = 0;
    uint16_t parameter = 0;
    uint16_t extra = 0;  // payload length, or an extra value in some replies

    void write(uint8_t* out) const {
        put16(out, length);
        put16(out + 2, command);
        put16(out + 4, parameter);
        put16(out + 6, extra);
    }
    static CommandFrame read(const uint8_t* in) {
        return {get16(in), get16(in + 2), get16(in + 4), get16(in + 6)};
    }
};

// BlockFrame header: length, format (6), code, payload length, counter.
struct BlockFrame {
    uint16_t length = 12;
    uint16_t format = kBlockFormat;
    uint16_t code = 0;
    uint16_t payloadLength = 0;  // or the largest frame accepted next
    uint32_t counter = 0;

    void write(uint8_t* out) const {
        put16(out, length);
        put16(out + 2, format);
        put16(out + 4, code);
        put16(out + 6, payloadLength);
        put32(out + 8, counter);
    }
    static BlockFrame read(const uint8_t* in) {
        return {get16(in), get16(in + 2), get16(in + 4), get16(in + 6), get32(in + 8)};
    }
};

}  // namespace bx::link
