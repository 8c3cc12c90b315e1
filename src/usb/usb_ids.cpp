/*
 * Builds the list of USB vendor:product ids, first from the PARLINK_USB_IDS environment variable
 * and then from the parlink.ids file, merged without duplicates. parseUsbIds scans the text one
 * character at a time, skipping separators and '#' comments, and cuts out each entry. An entry
 * that fails to parse is counted and skipped; it is not an error. configuredUsbIds adds up the
 * counts from both sources.
 */
#include "usb/usb_ids.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "platform/text.h"

namespace bx::usb {

namespace {

// 1 to 4 hexadecimal digits, nothing else.
bool parseHex16(std::string_view text, uint16_t* value) {
    // More than four digits is refused rather than truncated, so v never passes 0xFFFF and the
    // cast below loses nothing.
    if (text.empty() || text.size() > 4) return false;
    uint32_t v = 0;
    for (char c : text) {
        int d = hexDigitValue(c);
        if (d < 0) return false;
        v = v * 16 + uint32_t(d);
    }
    *value = uint16_t(v);
    return true;
}

bool isSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

int parseUsbIds(std::string_view text, std::vector<UsbId>& out) {
    int malformed = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (isSeparator(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isSeparator(text[end]) && text[end] != '#') ++end;
        std::string_view entry = text.substr(i, end - i);
        i = end;
        // The first colon splits the entry: "1:2:3" gives product text "2:3", which fails and is
        // counted as malformed.
        size_t colon = entry.find(':');
        UsbId id;
        if (colon == std::string_view::npos || !parseHex16(entry.substr(0, colon), &id.vendor) ||
            !parseHex16(entry.substr(colon + 1), &id.product)) {
            ++malformed;
            continue;
        }
        // A repeated id is dropped without being counted, and the list keeps the order in which
        // ids were first seen.
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return malformed;
}

std::string usbIdsFile() {
    std::string inData = dataPath("parlink.ids");
    if (access(inData.c_str(), R_OK) == 0) return inData;
    return programPath("parlink.ids");
}

std::vector<UsbId> configuredUsbIds(int* malformed) {
    std::vector<UsbId> ids;
    int bad = 0;
    // The environment's ids are parsed first, so they come first, and a repeat in the file is
    // dropped.
    if (const char* env = std::getenv("PARLINK_USB_IDS")) bad += parseUsbIds(env, ids);
    std::ifstream file(usbIdsFile());
    // A missing or unreadable file adds no ids and no malformed count.
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        bad += parseUsbIds(text.str(), ids);
    }
    if (malformed) *malformed = bad;
    return ids;
}

std::string formatUsbId(const UsbId& id) {
    char text[16];
    // Vendor 0x1a86 and product 0x7523 give "1a86:7523": nine characters plus NUL, within the
    // 16-byte buffer.
    std::snprintf(text, sizeof text, "%04x:%04x", id.vendor, id.product);
    return text;
}

}  // namespace bx::usb
