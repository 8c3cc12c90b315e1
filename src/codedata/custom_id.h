// The custom ID: a run of up to 24 bytes the programmer writes into every
// chip it programs, adding 1 for each chip. The host only collects the
// settings and fills the custom ID fields of the parameter block's options
// section: length, address and initial value. The address is typed in, or
// found as the byte after the first occurrence of a marker text in the code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "codedata/code_image.h"

namespace bx::codedata {

inline constexpr uint32_t kCustomIdMaxLength = 24;
inline constexpr size_t kMarkerField = 64;  // 63 bytes and a terminator
inline constexpr size_t kMarkerMaxBytes = kMarkerField - 1;

enum CustomIdMode : uint32_t { CustomIdManual = 0, CustomIdMarker = 1 };

// 108 bytes, copied whole between the configuration page and the main window.
struct CustomIdSettings {
    uint32_t address = 0;                    // start address (manual mode)
    uint32_t length = 0;                     // bytes, 1..24
    uint8_t value[kCustomIdMaxLength] = {};  // initial value, first byte first
    uint32_t enabled = 0;                    // 1: the custom ID is used
    uint32_t mode = CustomIdManual;
    uint32_t markerLength = 0;       // bytes of the marker (GBK)
    char marker[kMarkerField] = {};  // GBK, zero-terminated
};
static_assert(sizeof(CustomIdSettings) == 108);
static_assert(offsetof(CustomIdSettings, enabled) == 32);
static_assert(offsetof(CustomIdSettings, marker) == 44);

// Address of the byte just after the first occurrence of the n bytes, -1
// when none. Blocks are searched in list order; a match must lie wholly
// inside one block. n <= 0 gives -1.
int64_t findMarker(const CodeImage& image, const uint8_t* bytes, int n);

// Writes the settings' length, the first `length` bytes of the value and,
// in manual mode, the address into the options section of the block (what
// the configuration dialog does on OK). False when the block has no whole
// options section.
bool writeCustomIdFields(const CustomIdSettings& settings, std::span<uint8_t> paramBlock);

enum CustomIdResolution : int {
    CustomIdOff = 0,            // not used: length 0 written
    CustomIdKept = 1,           // manual address: the fields stay as written on OK
    CustomIdFound = 2,          // marker found: address and length written
    CustomIdMarkerMissing = 3,  // marker not in the image: length 0 written
    CustomIdNoSection = 4,      // the block has no whole options section: nothing written
};

// Finishes the options section of the main window's parameter block against
// the combined image, on every composition of the download image.
int resolveCustomId(const CustomIdSettings& settings, const CodeImage& image,
                    std::span<uint8_t> paramBlock);

// The message box for CustomIdMarkerMissing, with the marker as typed.
std::string markerMissingText(const CustomIdSettings& settings);

// The custom ID fields of a block's options section (for readers and tests).
struct CustomIdFields {
    uint32_t length = 0;
    uint32_t address = 0;
    uint8_t value[kCustomIdMaxLength] = {};
};
bool readCustomIdFields(std::span<const uint8_t> paramBlock, CustomIdFields* out);

// The custom ID of a built project (before sealing): its length, 0 when it
// has none or its options section cannot hold the fields.
uint32_t projectCustomIdLength(std::span<const uint8_t> project);
// Replaces the first `length` bytes of the project's custom ID initial value
// (each programmer of a rack gets its own start value). False, nothing
// changed, when the options section cannot hold the fields or length is over 24.
bool setProjectCustomIdValue(std::span<uint8_t> project, const uint8_t* value, uint32_t length);

}  // namespace bx::codedata
