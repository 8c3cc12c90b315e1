/*
 * Reads and writes the custom ID fields of an options section: a little-endian u32 length at 20,
 * an address at 24 and the value at 28. optionsOf finds the section in a parameter block, and
 * projectOptions finds it in a built project. Both refuse a section too short for the fields.
 * writeCustomIdFields stores the typed settings. resolveCustomId later sets the address from
 * findMarker or zeroes the length.
 */
#include "codedata/custom_id.h"

#include <algorithm>
#include <cstring>

#include "codedata/download_project.h"
#include "platform/text.h"

namespace bx::codedata {

namespace {

// Options-section offsets of the custom ID fields.
constexpr size_t kLengthAt = 20;
constexpr size_t kAddressAt = 24;
constexpr size_t kValueAt = 28;
// 28 + 24 = 52 bytes the section must hold.
constexpr size_t kOptionsNeeded = kValueAt + kCustomIdMaxLength;

void put32(uint8_t* p, uint32_t v) {
    // Little-endian, low byte first.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The options section's custom ID fields, or null when the block has no
// options section long enough to hold them.
uint8_t* optionsOf(std::span<uint8_t> block) {
    ParamSections s;
    if (findParamSections(block, &s) != ProjectOk || s.optionsLength < kOptionsNeeded)
        return nullptr;
    return block.data() + s.optionsOffset;
}

// The options section of a built project (right after the directory length),
// or null when it cannot hold the custom ID fields.
const uint8_t* projectOptions(std::span<const uint8_t> project) {
    const size_t at = kProjectHeader + 2;
    if (project.size() < at + 2) return nullptr;
    // The u16 at the section's start is its length. It must cover the 52 bytes of fields and fit
    // in the project.
    const size_t length = size_t(project[at]) | size_t(project[at + 1]) << 8;
    // Subtracting avoids overflow in at + length; the earlier check keeps at inside the project.
    if (length < kOptionsNeeded || project.size() - at < length) return nullptr;
    return project.data() + at;
}

}  // namespace

int64_t findMarker(const CodeImage& image, const uint8_t* bytes, int n) {
    if (n <= 0 || !bytes) return -1;
    const auto* first = bytes;
    const auto* last = bytes + n;
    for (const DataBlock& block : image.blocks) {
        if (block.bytes.size() < size_t(n)) continue;
        const auto at = std::search(block.bytes.begin(), block.bytes.end(), first, last);
        // Example: block start 0x1000, match at index 0x10, n 4 → 0x1014, the byte after the
        // marker.
        if (at != block.bytes.end()) return int64_t(block.start) + (at - block.bytes.begin()) + n;
    }
    return -1;
}

bool writeCustomIdFields(const CustomIdSettings& settings, std::span<uint8_t> paramBlock) {
    uint8_t* o = optionsOf(paramBlock);
    if (!o) return false;
    // Capped at 24 so the copy stays inside the value field.
    const uint32_t length = std::min(settings.length, kCustomIdMaxLength);
    put32(o + kLengthAt, length);
    std::memcpy(o + kValueAt, settings.value, length);
    // In marker mode the address is left for resolveCustomId to set.
    if (settings.mode != CustomIdMarker) put32(o + kAddressAt, settings.address);
    return true;
}

int resolveCustomId(const CustomIdSettings& settings, const CodeImage& image,
                    std::span<uint8_t> paramBlock) {
    uint8_t* o = optionsOf(paramBlock);
    if (!o) return CustomIdNoSection;
    if (!settings.enabled) {
        put32(o + kLengthAt, 0);
        return CustomIdOff;
    }
    // Manual mode keeps the fields writeCustomIdFields stored.
    if (settings.mode != CustomIdMarker) return CustomIdKept;
    // Capped at 63 so the search never reads past the marker field.
    const int n = int(std::min<uint32_t>(settings.markerLength, kMarkerMaxBytes));
    const int64_t address = findMarker(image, reinterpret_cast<const uint8_t*>(settings.marker), n);
    if (address < 0) {
        put32(o + kLengthAt, 0);
        return CustomIdMarkerMissing;
    }
    // The ID starts right after the marker; an address past 4 GiB wraps as
    // the 32-bit field does.
    put32(o + kAddressAt, uint32_t(address));
    put32(o + kLengthAt, std::min(settings.length, kCustomIdMaxLength));
    return CustomIdFound;
}

std::string markerMissingText(const CustomIdSettings& settings) {
    const size_t n = std::min<size_t>(settings.markerLength, kMarkerMaxBytes);
    // strnlen ends the text at the first zero within the n bytes, even if markerLength is larger.
    const std::string marker =
        gbkToUtf8(std::string_view(settings.marker, strnlen(settings.marker, n)));
    return "代码数据中找不到标识:“" + marker + "”!!, 自定义ID将设置失败!!";
}

bool readCustomIdFields(std::span<const uint8_t> paramBlock, CustomIdFields* out) {
    ParamSections s;
    if (findParamSections(paramBlock, &s) != ProjectOk || s.optionsLength < kOptionsNeeded)
        return false;
    const uint8_t* o = paramBlock.data() + s.optionsOffset;
    out->length = get32(o + kLengthAt);
    out->address = get32(o + kAddressAt);
    std::memcpy(out->value, o + kValueAt, kCustomIdMaxLength);
    return true;
}

uint32_t projectCustomIdLength(std::span<const uint8_t> project) {
    const uint8_t* o = projectOptions(project);
    return o ? get32(o + kLengthAt) : 0;
}

bool setProjectCustomIdValue(std::span<uint8_t> project, const uint8_t* value, uint32_t length) {
    const uint8_t* o = projectOptions(project);
    if (!o || length > kCustomIdMaxLength) return false;
    // o is const, so the offset is rebased on project.data() to get a writable pointer to the same
    // bytes.
    std::memcpy(project.data() + (o - project.data()) + kValueAt, value, length);
    return true;
}

}  // namespace bx::codedata
