/*
 * Builds request frames, ID payloads and hexadecimal texts, and gives each command's answer length
 * and time-out. The check table is computed at compile time. checkByte runs every frame byte
 * through the table with byte 3 taken as the seed. This lets buildBusFrame compute the check over
 * the whole frame and then store the result in byte 3.
 */
#include "bustool/bus_frame.h"

#include "platform/text.h"

namespace bx::bus {

namespace {

constexpr std::array<uint8_t, 256> makeCheckTable() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        // Each entry comes from shifting the index right eight times, XORing in the constant
        // whenever a 1 bit falls out.
        uint8_t crc = uint8_t(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint8_t((crc >> 1) ^ 0x8C) : uint8_t(crc >> 1);
        t[size_t(i)] = crc;
    }
    // The programmers' table has these two entries exchanged; they check
    // frames with it, so the host must use the same.
    const uint8_t first = t[0];
    t[0] = t[6];
    t[6] = first;
    return t;
}

constexpr std::array<uint8_t, 256> kCheckTable = makeCheckTable();

}  // namespace

const std::array<uint8_t, 256>& checkTable() {
    return kCheckTable;
}

AnswerSpec answerSpec(uint8_t command) {
    switch (command) {
        case kCmdReadConfig:
        case kCmdReadFileName:
            // Text answers may fill the whole answer buffer.
            return {kAnswerCapacity, 3000};
        case kCmdUpdateId:
        case kCmdSetId:
            return {4, 3000};
        case kCmdTargetSum:
            // The target chip's checksum is given ten seconds instead of three.
            return {8, 10000};
        default:
            return {8, 3000};
    }
}

uint8_t checkByte(const uint8_t* frame, size_t length) {
    uint8_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        // Byte 3 counts as the seed, so the result does not depend on a check byte already stored
        // there.
        const uint8_t b = i == 3 ? kCheckSeed : frame[i];
        crc = kCheckTable[uint8_t(b ^ crc)];
    }
    return crc;
}

std::optional<Bytes> buildBusFrame(uint8_t address, uint8_t command, const uint8_t* payload,
                                   size_t payloadLength) {
    // The header takes four bytes, so at most 251 payload bytes fit and the length byte never
    // exceeds 255.
    if (payloadLength > kMaxFrame - kFrameHeader) return std::nullopt;
    Bytes frame(kFrameHeader + payloadLength);
    frame[0] = uint8_t(frame.size());
    frame[1] = address;
    frame[2] = command;
    // The seed is stored before the payload is copied in; checkByte ignores byte 3 anyway.
    frame[3] = kCheckSeed;
    for (size_t i = 0; i < payloadLength; ++i) frame[kFrameHeader + i] = payload[i];
    frame[3] = checkByte(frame.data(), frame.size());
    return frame;
}

Bytes setIdPayload(uint32_t length, uint32_t address, const Bytes& value) {
    Bytes p;
    // Each word goes out low byte first; e.g. length 3 gives 03 00 00 00.
    for (uint32_t v : {length, address})
        for (int i = 0; i < 4; ++i) p.push_back(uint8_t(v >> (8 * i)));
    p.insert(p.end(), value.begin(), value.end());
    return p;
}

Bytes clearIdPayload() {
    return Bytes(8, 0xFF);
}

std::string hexText(const uint8_t* data, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        // E.g. 0x3A gives "3A ".
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
        s += ' ';
    }
    return s;
}

bool isHexText(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (hexDigitValue(c) < 0) return false;
    return true;
}

Bytes hexTextBytes(std::string_view text) {
    Bytes out;
    // An odd last character is dropped.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(uint8_t(hexDigitValue(text[i]) << 4 | hexDigitValue(text[i + 1])));
    return out;
}

}  // namespace bx::bus
