/*
 * Builds an encrypted firmware file from a code file and reads one back. makeFirmwareFile loads
 * the code file and joins near blocks. It requires a single block at kFirmwareStart no longer than
 * kFirmwareMaxLength. It then places the block after kFirmwareHeader fill bytes, pads to whole
 * cipher blocks, encrypts everything with BlockCipher and writes it as a sealed file.
 * readFirmwareFile reverses the seal and the cipher, and firmwareMessage turns each result code
 * into the user message with the path.
 */
#include "firmware/firmware_file.h"

#include <cstring>

#include "codedata/code_file.h"
#include "codedata/join_blocks.h"
#include "seal/block_cipher.h"
#include "seal/sealed_file.h"
#include "platform/atomic_file.h"

namespace bx::firmware {

namespace {

using seal::BlockCipher;
using seal::Decrypt;
using seal::Encrypt;
using seal::kCipherBlock;
using seal::readSealedFile;
using seal::SealedOk;
using seal::writeSealedFile;

std::string withPath(const char* format, const std::string& path) {
    std::string text(format);
    const size_t at = text.find("%s");
    // Only the first %s is replaced; a format without one is returned unchanged.
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

}  // namespace

std::string firmwareMessage(int code, const std::string& path) {
    switch (code) {
        case FirmwareOk:
            return withPath("输出到%s成功!!", path);
        case FirmwareNoHex:
            return "请选择固件HEX文件!!";
        case FirmwareHexLoadFailed:
        case FirmwareFileLoadFailed:
            return withPath("加载%s失败!!", path);
        case FirmwareNotOneBlock:
            return "数据错误!!";
        case FirmwareBadAddress:
            return "数据地址错误!!";
        // FirmwareWriteFailed and any unknown code get the generic failure text.
        default:
            return "生成失败";
    }
}

int checkFirmwareImage(const codedata::CodeImage& image) {
    if (image.blocks.size() != 1) return FirmwareNotOneBlock;
    const codedata::DataBlock& block = image.blocks.front();
    // The image must be exactly one block, starting at kFirmwareStart, because the file holds the
    // bytes as one contiguous image after the header.
    if (block.length() > kFirmwareMaxLength || block.start != kFirmwareStart)
        return FirmwareBadAddress;
    return FirmwareOk;
}

int loadFirmwareHex(const std::string& path, codedata::CodeImage& image,
                    codedata::ReadError* error) {
    if (!codedata::readCodeFile(image, path, error)) return FirmwareHexLoadFailed;
    if (codedata::joinNearBlocks(image, kFirmwareJoinGap, kFirmwareFill) != 0)
        return FirmwareHexLoadFailed;
    return checkFirmwareImage(image);
}

std::vector<uint8_t> firmwareFileContent(const uint8_t* image, size_t length) {
    // Rounded up to whole cipher blocks, e.g. if header plus length is 1000 and a cipher block is
    // 16 bytes, the size is 1008.
    const size_t size = (kFirmwareHeader + length + kCipherBlock - 1) / kCipherBlock * kCipherBlock;
    // The header room and the padding tail keep kFirmwareFill; only the image bytes are copied in.
    std::vector<uint8_t> content(size, kFirmwareFill);
    if (length) std::memcpy(content.data() + kFirmwareHeader, image, length);
    // Encrypts in place over the whole buffer, header and padding included.
    BlockCipher(kFirmwareKey, sizeof kFirmwareKey)
        .cipherBuffer(content.data(), content.data(), content.size(), Encrypt);
    return content;
}

int readFirmwareFile(const std::string& path, std::vector<uint8_t>& content) {
    if (readSealedFile(path, true, content) != SealedOk) return FirmwareFileLoadFailed;
    // Only whole blocks after the header room can be deciphered.
    if (content.size() < kFirmwareHeader || content.size() % kCipherBlock != 0) {
        // Cleared so that a refused file leaves no undeciphered bytes in content.
        content.clear();
        return FirmwareFileLoadFailed;
    }
    BlockCipher(kFirmwareKey, sizeof kFirmwareKey)
        .cipherBuffer(content.data(), content.data(), content.size(), Decrypt);
    return FirmwareOk;
}

FirmwareOutcome makeFirmwareFile(const std::string& hexPath, const std::string& outPath) {
    FirmwareOutcome outcome;
    auto finish = [&](int code, const std::string& path) {
        outcome.code = code;
        outcome.message = firmwareMessage(code, path);
        return outcome;
    };
    if (hexPath.empty()) return finish(FirmwareNoHex, hexPath);
    codedata::CodeImage image;
    codedata::ReadError error;
    const int code = loadFirmwareHex(hexPath, image, &error);
    // The reason follows the system's text, with the path.
    if (code == FirmwareHexLoadFailed && error.status == codedata::ReadCannotOpen)
        outcome.detail = fileProblem();
    else if (code == FirmwareHexLoadFailed && error.status != codedata::ReadOk)
        outcome.detail = hexPath + ": " + codedata::describeReadError(error);
    // detail is set before this return, so a failed load carries both the message and the reason.
    if (code != FirmwareOk) return finish(code, hexPath);
    const codedata::DataBlock& block = image.blocks.front();
    // The block starts at kFirmwareStart, as checkFirmwareImage required, so only its bytes go
    // into the file.
    const std::vector<uint8_t> content = firmwareFileContent(block.bytes.data(), block.length());
    if (writeSealedFile(content.data(), content.size(), outPath, true) != SealedOk) {
        outcome.detail = fileProblem();
        return finish(FirmwareWriteFailed, outPath);
    }
    return finish(FirmwareOk, outPath);
}

}  // namespace bx::firmware
