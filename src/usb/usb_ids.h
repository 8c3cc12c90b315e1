// The vendor:product ids that mark a USB device as a programmer. They come
// from configuration only: $PARLINK_USB_IDS ("vid:pid,vid:pid") and the file
// parlink.ids in the data directory (one "vid:pid" a line, '#' comments).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bx::usb {

struct UsbId {
    uint16_t vendor = 0;
    uint16_t product = 0;
    bool operator==(const UsbId&) const = default;
};

// Parses hexadecimal "vid:pid" entries separated by commas, blanks or line
// ends; '#' starts a comment up to the end of the line. Appends the valid
// entries not already in out; returns how many entries were malformed.
int parseUsbIds(std::string_view text, std::vector<UsbId>& out);

// The file parlink.ids: in the data directory, else in the program directory.
std::string usbIdsFile();

// The environment's ids, then the file's. *malformed (when given) counts the
// entries that could not be read.
std::vector<UsbId> configuredUsbIds(int* malformed = nullptr);

// "1a86:7523"
std::string formatUsbId(const UsbId& id);

}  // namespace bx::usb
