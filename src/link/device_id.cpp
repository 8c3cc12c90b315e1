/*
 * Turns a programmer's identification bytes into display text: the first 12 bytes as a hex string,
 * and the version from a little-endian u32 at byte 12 as four dotted numbers.
 */
#include "link/device_id.h"

#include <cstdio>

#include "link/frames.h"

namespace bx::link {

std::string formatDeviceId(const uint8_t* id) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(24);
    for (int i = 0; i < 12; ++i) {
        text += digits[id[i] >> 4];
        text += digits[id[i] & 15];
    }
    return text;
}

uint32_t deviceVersion(const uint8_t* id) {
    return get32(id + 12);
}

std::string formatVersion(uint32_t version) {
    char text[32];
    std::snprintf(text, sizeof text, "V%d.%d.%d.%d", int(version >> 12 & 15),
                  int(version >> 8 & 15), int(version >> 4 & 15), int(version & 15));
    return text;
}

}  // namespace bx::link
