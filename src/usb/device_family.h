// One device family of Parlink: how its devices are listed and opened, and
// how an open device record is freed. Kind 1 = the path family (programmer
// sockets), kind 2 = USB through libusb.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "usb/parlink.h"

namespace bx::usb {

// Result codes of listing (and of BXOpenDevice).
enum : int {
    ListOk = 0,
    ListUnavailable = -1,   // the family's system interface cannot be used
    ListNoSet = -7,         // the devices cannot be enumerated
    ListNoIndex = -9,       // no device with that index
    ListPathTooLong = -10,  // the device path does not fit the caller's buffer
    ListBadFamily = -11,    // the interface identifier names no family
};

constexpr int kMaxDevicePath = 512;  // including the terminating NUL

// A snapshot of one family's present devices, in a stable order.
struct DeviceListing {
    int status = ListOk;
    std::vector<std::string> paths;
    std::shared_ptr<void> session;  // what opening needs from the enumeration
};

struct DeviceFamily {
    int kind;
    const ParlinkGuid* guid;
    void (*list)(DeviceListing& out);
    // Opens the device at path into node (record and operations). On failure
    // *why says what went wrong (empty: the device has simply gone away).
    bool (*open)(const DeviceListing& listing, const std::string& path, DevNode* node,
                 std::string* why);
    // Frees a record the family's open allocated (after close).
    void (*freeRecord)(void* record);
};

extern const DeviceFamily kPathFamily;
extern const DeviceFamily kUsbFamily;

}  // namespace bx::usb
