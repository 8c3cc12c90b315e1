// How a programmer's 16-byte identification is shown: bytes 0-11 as 24
// upper-case hexadecimal digits, the u32 (LE) firmware version at 12-15.
#pragma once

#include <cstdint>
#include <string>

namespace bx::link {

// "0123456789ABCDEF01234567" from the first 12 bytes of id.
std::string formatDeviceId(const uint8_t* id);
// The firmware version stored in bytes 12-15 of id.
uint32_t deviceVersion(const uint8_t* id);
// "V%d.%d.%d.%d" of the four 4-bit numbers in the low 16 bits (bits 12-15 first).
std::string formatVersion(uint32_t version);

}  // namespace bx::link
