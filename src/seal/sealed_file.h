// The sealed-file form the program stores its own binary files in (firmware
// files, bx.dats): every content byte reduced by 0x5E (mod 256), followed by
// the 32-bit sum of those reduced bytes, most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bx::seal {

constexpr uint8_t kSealOffset = 0x5E;
constexpr size_t kSealSumLength = 4;
// Larger files are refused unread; the program's sealed files are far smaller.
constexpr size_t kSealedMaxFile = size_t(16) << 20;

enum SealedResult : int {
    SealedOk = 0,
    SealedMissing = 1,      // no such file
    SealedReadFailed = 2,   // cannot be opened or read, or not a regular file
    SealedTooLarge = 3,     // over kSealedMaxFile
    SealedBadSum = 4,       // shorter than the sum, or the sum does not match
    SealedWriteFailed = 5,  // the old file, if any, is left as it was
};

// The file bytes for `content`, and back. unsealBytes leaves `content` empty
// on failure.
std::vector<uint8_t> sealBytes(const uint8_t* content, size_t length);
int unsealBytes(const uint8_t* file, size_t length, std::vector<uint8_t>& content);

// `name` as is when isFullPath, else relative to the data directory.
std::string sealedFilePath(const std::string& name, bool isFullPath);

// Written to a temporary file and renamed over the old one.
int writeSealedFile(const uint8_t* content, size_t length, const std::string& name,
                    bool isFullPath);
int readSealedFile(const std::string& name, bool isFullPath, std::vector<uint8_t>& content);

}  // namespace bx::seal
