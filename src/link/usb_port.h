// One connected local programmer: the device node taken from Parlink and the
// programmer's 16-byte identification. Owned by the main window; used by the
// window thread outside jobs and by a job's worker thread while it runs,
// never by both at once (the window's busy flag).
#pragma once

#include <cstdint>

#include "usb/parlink.h"

namespace bx::link {

constexpr int kDeviceIdLength = 16;  // 12-byte unique id, u32 LE firmware version
constexpr int kReadAllPiece = 60;    // readAll reads longer replies in pieces of this size

struct UsbPort {
    // freeDevList: Parlink's FreeDevList as bound at start-up (may be null).
    explicit UsbPort(FreeDevListFn freeDevList = nullptr) : freeDevList(freeDevList) {}
    ~UsbPort() { release(); }
    UsbPort(const UsbPort&) = delete;
    UsbPort& operator=(const UsbPort&) = delete;

    // Releases any node held, keeps this single-entry list and copies the
    // identification from the start of its device record. Null holds nothing.
    void attach(DevNode* node);
    // Closes the node's device and gives the list back with FreeDevList.
    void release();
    // Non-zero while the device answers; 0 when no node.
    int isPresent() const;
    // The node's write; 0 when no node.
    int write(const uint8_t* data, int length);
    // One read of at most capacity bytes; 0 on time-out or when no node.
    int read(uint8_t* buffer, int capacity, int timeoutMs);
    // Reads a longer reply in pieces of at most kReadAllPiece bytes until
    // length bytes were asked for or a read returns nothing; the total read.
    int readAll(uint8_t* buffer, int length, int timeoutMs);

    uint8_t deviceId[kDeviceIdLength] = {};
    DevNode* node = nullptr;
    FreeDevListFn freeDevList = nullptr;
};

}  // namespace bx::link
