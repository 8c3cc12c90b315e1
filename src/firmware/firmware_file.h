// Encrypted firmware files (.binbx): a sealed file whose content is the
// cipher text, under the firmware key, of
//    0  16 bytes  0xFF (room for the update package header)
//   16  n bytes   the firmware image, the single block of the firmware HEX
//                 file, which starts at 0x08006000; n <= 0x1A000
//   16+n          0xFF padding to a multiple of 8
// The file carries neither the address nor n.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codedata/code_image.h"
#include "codedata/read_error.h"

namespace bx::firmware {

inline constexpr uint8_t kFirmwareKey[8] = {'Q', 'Z', 'L', 'M', 'R', '4', '0', '6'};
inline constexpr uint32_t kFirmwareStart = 0x08006000;
inline constexpr uint32_t kFirmwareMaxLength = 0x1A000;
inline constexpr size_t kFirmwareHeader = 16;
inline constexpr uint32_t kFirmwareJoinGap = 512;
inline constexpr uint8_t kFirmwareFill = 0xFF;

enum FirmwareResult : int {
    FirmwareOk = 0,
    FirmwareNoHex = 1,           // "请选择固件HEX文件!!"
    FirmwareHexLoadFailed = 2,   // "加载%s失败!!" (the HEX path)
    FirmwareNotOneBlock = 3,     // "数据错误!!"
    FirmwareBadAddress = 4,      // "数据地址错误!!"
    FirmwareWriteFailed = 5,     // "生成失败"
    FirmwareFileLoadFailed = 6,  // "加载%s失败!!" (the firmware file's path)
};

// The operator's message for a result; a "%s" in it becomes `path`.
// FirmwareOk gives the maker's success text "输出到%s成功!!".
std::string firmwareMessage(int code, const std::string& path);

// A firmware image after joining gaps: exactly one block, starting at
// kFirmwareStart, at most kFirmwareMaxLength bytes.
int checkFirmwareImage(const codedata::CodeImage& image);

// Reads a firmware HEX file, closes gaps of up to 512 bytes with 0xFF and
// checks the result; on success `image` holds the one block.
int loadFirmwareHex(const std::string& path, codedata::CodeImage& image,
                    codedata::ReadError* error = nullptr);

// The enciphered file content for a firmware image of `length` bytes
// (length + 16 rounded up to a multiple of 8).
std::vector<uint8_t> firmwareFileContent(const uint8_t* image, size_t length);

// Reads a firmware file (a full path) and deciphers it: the first 16 bytes
// are the header room, the rest the image with its padding.
int readFirmwareFile(const std::string& path, std::vector<uint8_t>& content);

struct FirmwareOutcome {
    int code = FirmwareOk;
    std::string message;  // the text the maker shows
    std::string detail;   // the reason, with the path, when known (refused HEX, failed write)
};

// The maker's work: HEX file in, firmware file out (written atomically).
FirmwareOutcome makeFirmwareFile(const std::string& hexPath, const std::string& outPath);

}  // namespace bx::firmware
