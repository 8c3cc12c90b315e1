// Frames on the RS-485 bus: length, bus address, command, check byte, payload.
// Requests and answers share the layout; answers are not checked against
// their check byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bx::bus {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kBroadcastAddress = 255;
constexpr size_t kFrameHeader = 4;
constexpr size_t kMaxFrame = 255;  // the length byte holds the whole frame
constexpr size_t kAnswerCapacity = 1024;
constexpr uint8_t kCheckSeed = 0xAA;  // the check byte's value while it is computed
constexpr size_t kMaxIdBytes = 12;

enum BusCommand : uint8_t {
    kCmdStartProgramming = 2,
    kCmdReadStatus = 3,
    kCmdReadConfig = 4,
    kCmdReadFileName = 5,
    kCmdUpdateId = 8,
    kCmdSetId = 9,  // also clears the ID (length and address all ones)
    kCmdSetAddress = 10,
    kCmdCodeSum = 11,
    kCmdTargetSum = 12,
};

// How many answer bytes a command waits for, and how long.
struct AnswerSpec {
    size_t length = 0;
    int timeoutMs = 3000;
};
AnswerSpec answerSpec(uint8_t command);

// The check byte's lookup table: the 1-Wire CRC-8 table with entries 0 and 6
// exchanged, as the programmers on the bus compute it.
const std::array<uint8_t, 256>& checkTable();

// Check byte of a whole frame, its byte 3 taken as kCheckSeed.
uint8_t checkByte(const uint8_t* frame, size_t length);

// The request frame, or nothing when it would not fit in kMaxFrame bytes.
std::optional<Bytes> buildBusFrame(uint8_t address, uint8_t command, const uint8_t* payload,
                                   size_t payloadLength);

// Payload of "set custom ID": u32 length, u32 address (little-endian), value.
Bytes setIdPayload(uint32_t length, uint32_t address, const Bytes& value);
// Payload of "clear custom ID": eight bytes 0xFF.
Bytes clearIdPayload();

// Bytes as two upper-case hexadecimal digits each, each followed by a blank.
std::string hexText(const uint8_t* data, size_t length);

// Whether the text is hexadecimal digits only (either case); empty is not.
bool isHexText(std::string_view text);
// Hexadecimal text to bytes, two characters per byte, first pair first
// (the caller has checked isHexText and an even length).
Bytes hexTextBytes(std::string_view text);

// Little-endian u32 at offset.
inline uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace bx::bus
