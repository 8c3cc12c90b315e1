// Layout of the programming-parameter block (little-endian): a u32 body
// length L, the 52-byte options section, the chip section (header, region
// count, 12 bytes per region) and, for HCS12, a 128-byte loader-name area.
// The whole block is L + 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bx::param {

constexpr size_t kOptionsAt = 4;  // block offsets
constexpr size_t kChipAt = 56;
constexpr size_t kOptionsLength = 52;

// Options section offsets.
enum : size_t {
    OptLength = 0,           // u16, 52
    OptEndAction = 3,        // u8: 0 reset and power off, 1 reset and run
    OptVoltage = 6,          // u8: 0 3.3 V, 1 5.0 V, 2 no supply
    OptBaud = 8,             // u32 bit/s
    OptCountLimit = 12,      // u32, 0xFFFFFFFF from the plug-in
    OptAutoProgram = 16,     // u8 (some families write u32 0xFFFFFFFF)
    OptCustomIdLength = 20,  // u32
    OptCustomIdAddress = 24,
    OptCustomIdValue = 28,  // 24 bytes
};

// Chip section offsets (header of 36 bytes; the R8C family uses 28).
enum : size_t {
    ChipLength = 0,        // u16: header + 4 + 12·n
    ChipTypeId = 2,        // u16
    ChipModelName = 4,     // 16 bytes, zero-terminated
    ChipCountOffset = 20,  // u16: where the u32 region count stands (36 or 28)
    ChipRegionCount = 22,  // u16
    ChipBlockCount = 24,   // u16 (HCS12: sector count)
    ChipBlockSize = 26,    // u16 (HCS12: sector size)
    ChipSecurity = 28,     // u8 (HCS12: u16 EEPROM sector count)
    ChipForbidBoot = 29,
    ChipForbidProgram = 30,
    ChipForbidBlockErase = 31,  // (HCS12 30: u16 EEPROM sector size)
    ChipForbidChipErase = 32,   // (HCS12: operate EEPROM)
    ChipDataFlash = 33,
    ChipR8cDataFlash = 24,  // R8C: operate data flash
};
constexpr size_t kChipHeader = 36;
constexpr size_t kChipHeaderR8c = 28;
constexpr size_t kModelNameField = 16;
constexpr size_t kRegionBytes = 12;
constexpr size_t kLoaderArea = 128;

inline uint16_t getLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t getLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void putLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace bx::param
