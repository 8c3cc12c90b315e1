// What a programmer received as new firmware, for people to read: the last
// accepted firmware package written to a directory, opened (header
// deciphered, image restored), as firmware.bin (the whole opened package:
// 16 header bytes, then the image) and firmware.txt (the header fields, the
// image's length and sum, its first bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bx::sim {

inline constexpr char kDumpFirmwareFile[] = "firmware.bin";
inline constexpr char kDumpFirmwareDescription[] = "firmware.txt";

std::string describeFirmware(const uint8_t* opened, size_t length, const std::string& programmer);

// Writes both files into dir (created when missing), each atomically, the
// description first. False with *error.
bool writeFirmwareDump(const std::string& dir, const std::vector<uint8_t>& opened,
                       const std::string& programmer, std::string* error);

}  // namespace bx::sim
