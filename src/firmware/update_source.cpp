/*
 * Turns the operator's chosen file into a sealed update package and maps refusal codes to operator
 * text. prepareUpdatePackage picks the loader by the lower-cased extension. A HEX file's single
 * block is copied behind 16 bytes of header room, while a .binbx file decrypts to content that
 * already has that room. Both then go through sealFirmwarePackage with the programmer's id.
 */
#include "firmware/update_source.h"

#include <algorithm>
#include <cctype>

#include "codedata/code_image.h"
#include "codedata/read_error.h"
#include "firmware/firmware_file.h"
#include "firmware/firmware_package.h"
#include "link/frames.h"

namespace bx::firmware {

namespace {

constexpr const char* kDataErrorText = "数据错误!!";
constexpr const char* kUpdateFailedText = "固件升级失败!!";

// Example: "fw.HEX" gives "hex"; a path without a dot gives an empty extension, which
// prepareUpdatePackage refuses.
std::string lowerExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

std::string loadFailedText(const std::string& path) {
    return "加载" + path + "失败!!";
}

}  // namespace

SourceRefusal sourceRefusal(int code, const std::string& path) {
    // Two messages joined by CR LF for the message box.
    const std::string dataError = std::string(kDataErrorText) + "\r\n" + kUpdateFailedText;
    switch (code) {
        case SourceHexNotOneBlock:
            return {{}, dataError};
        case SourceHexBadAddress:
            return {{kDataErrorText, kUpdateFailedText}, dataError};
        case SourceFileLoadFailed:
            return {{"加载文件失败!!!"}, loadFailedText(path)};
        case SourceBadExtension:
        case SourceHexLoadFailed:
            return {{}, loadFailedText(path)};
        // SourceOk and unknown codes give no log lines and an empty box text.
        default:
            return {};
    }
}

int prepareUpdatePackage(const std::string& path, const uint8_t id[8], UpdatePackage* out,
                         std::string* detail) {
    const std::string ext = lowerExtension(path);
    std::vector<uint8_t> package;
    uint32_t jobType = 0;
    if (ext == "hex") {
        codedata::CodeImage image;
        codedata::ReadError error;
        switch (loadFirmwareHex(path, image, &error)) {
            case FirmwareOk:
                break;
            case FirmwareNotOneBlock:
                return SourceHexNotOneBlock;
            case FirmwareBadAddress:
                return SourceHexBadAddress;
            default:
                // Any other loader result counts as unreadable; detail is set only when the reader
                // recorded an error.
                if (detail && error.status != codedata::ReadOk)
                    *detail = codedata::describeReadError(error);
                return SourceHexLoadFailed;
        }
        // A FirmwareOk load leaves exactly one block, so front() has one to read.
        const codedata::DataBlock& block = image.blocks.front();
        package = firmwarePackageFrom(block.bytes.data(), block.length());
        jobType = link::JobFirmwareHex;
    } else if (ext == "binbx") {
        // The decrypted content is the package: header room, image, padding.
        // A file the maker could not have written (no image byte, or more
        // than the programmer's firmware area) is refused, not sent.
        if (readFirmwareFile(path, package) != FirmwareOk || package.size() <= kPackageHeader ||
            package.size() > kFirmwareMaxContent)
            return SourceFileLoadFailed;
        jobType = link::JobFirmwareFile;
    } else {
        return SourceBadExtension;
    }
    // Sealing fails only below 16 bytes, which neither branch lets through; out is written only on
    // success.
    if (sealFirmwarePackage(id, package) != PackageOk) return SourceFileLoadFailed;
    out->bytes = std::move(package);
    out->jobType = jobType;
    return SourceOk;
}

}  // namespace bx::firmware
