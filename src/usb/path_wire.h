// The path family's wire format, shared by Parlink and the programmer
// simulator. Each programmer is a listening AF_UNIX SOCK_SEQPACKET socket in
// the device directory; one accepted connection is one open device, and each
// message keeps its boundaries like one USB transfer. Every message starts
// with a channel byte, so the identification request (a control request on
// USB) never mixes with the bulk data.
#pragma once

#include <cstdint>

namespace bx::usb {

enum WireChannel : uint8_t {
    WireData = 0,      // bulk data, either direction
    WireIdentify = 1,  // host → device: no payload; device → host: the 16-byte identification
};

constexpr int kWireIdLength = 16;
// Largest payload of one message (frame lengths are 16-bit).
constexpr int kWireMaxPayload = 65536;

}  // namespace bx::usb
