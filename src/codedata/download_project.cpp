/*
 * Assembles the download project from a parameter block, a composed image and an optional loader,
 * and fills in its later fields. findParamSections is the shared bounds check:
 * buildDownloadProject, needsLoader and loaderName all call it before reading any section.
 * buildDownloadProject sets the limit to kNoLimit and leaves the file list empty, and
 * setProjectLimit and setProjectFiles overwrite those afterwards. The header bytes before
 * fileCount are left zero here.
 */
#include "codedata/download_project.h"

#include <cstring>

#include "link/frames.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace bx::codedata {

namespace {

using link::get16;
using link::get32;
using link::put16;
using link::put32;

constexpr size_t kDirectoryFixed = 12;  // size, checksum, total, count
constexpr size_t kDirectoryEntry = 8;
constexpr size_t kLoaderMaxFile = size_t(1) << 20;
// The chip type is the u16 right after the chip section's own length field.
constexpr size_t kChipTypeOffset = 2;

}  // namespace

int findParamSections(std::span<const uint8_t> block, ParamSections* out) {
    if (block.size() < 4) return ProjectBadParams;
    // For example, L = 100 gives extent 104. An options length of 20 puts the chip section at 24,
    // and a chip length of 50 puts the rest at 74, leaving restLength 30. Each section length
    // counts its own 2-byte prefix.
    const uint64_t extent = uint64_t(get32(block.data())) + 4;
    if (extent > block.size()) return ProjectBadParams;
    ParamSections s;
    s.optionsOffset = 4;
    // Each length is read only after its two bytes are known to lie inside the extent, and out is
    // written only on success.
    if (s.optionsOffset + 2 > extent) return ProjectBadParams;
    s.optionsLength = get16(block.data() + s.optionsOffset);
    s.chipOffset = s.optionsOffset + s.optionsLength;
    if (s.optionsLength < kMinOptionsSection || s.chipOffset + 2 > extent) return ProjectBadParams;
    s.chipLength = get16(block.data() + s.chipOffset);
    s.restOffset = s.chipOffset + s.chipLength;
    if (s.chipLength < kMinChipSection || s.restOffset > extent) return ProjectBadParams;
    s.restLength = size_t(extent) - s.restOffset;
    if (out) *out = s;
    return ProjectOk;
}

int buildDownloadProject(std::span<const uint8_t> paramBlock, const ComposedImage& composed,
                         std::span<const uint8_t> loader, std::vector<uint8_t>* project) {
    ParamSections s;
    if (findParamSections(paramBlock, &s) != ProjectOk) return ProjectBadParams;
    const std::vector<DataBlock>& blocks = composed.image.blocks;
    uint64_t total = 0;
    for (const DataBlock& block : blocks) total += block.length();
    if (blocks.empty() || total == 0) return ProjectNoImage;

    const uint64_t directorySize = kDirectoryFixed + kDirectoryEntry * uint64_t(blocks.size());
    // For example, options 20 and chip 50 with three blocks give directorySize 12 + 24 = 36 and
    // directoryLength 2 + 20 + 50 + 36 = 108.
    const uint64_t directoryLength = 2 + s.optionsLength + s.chipLength + directorySize;
    // Rounded up to a multiple of 8: a 13-byte loader takes 16 bytes, an empty one 0.
    const uint64_t loaderLength = (loader.size() + kLoaderAlign - 1) / kLoaderAlign * kLoaderAlign;
    const uint64_t payload = directoryLength + total + loaderLength;
    // directoryLength must fit its u16 field, and the payload must fit the u32 sizes.
    if (directoryLength > 0xFFFF || payload > UINT32_MAX) return ProjectTooLarge;

    std::vector<uint8_t>& p = *project;
    p.assign(kProjectHeader + payload, 0);
    p[kFileCountOffset] = '0';
    p[kProjectHeader] = uint8_t(directoryLength >> 8);  // the one big-endian field
    p[kProjectHeader + 1] = uint8_t(directoryLength);
    size_t at = kProjectHeader + 2;
    std::memcpy(&p[at], paramBlock.data() + s.optionsOffset, s.optionsLength);
    at += s.optionsLength;
    std::memcpy(&p[at], paramBlock.data() + s.chipOffset, s.chipLength);
    at += s.chipLength;
    // Offset 102 lies in the options section copied at 90, whose minimum 16 bytes reach 105, so
    // the limit always lands inside it.
    setProjectLimit(p, kNoLimit);

    put16(&p[at], uint16_t(directorySize));
    put16(&p[at + 2], composed.checksum);
    put32(&p[at + 4], uint32_t(total));
    put32(&p[at + 8], uint32_t(blocks.size()));
    at += kDirectoryFixed;
    for (const DataBlock& block : blocks) {
        put32(&p[at], block.length());
        put32(&p[at + 4], block.start);
        at += kDirectoryEntry;
    }
    for (const DataBlock& block : blocks) {
        if (!block.bytes.empty())
            std::memcpy(p.data() + at, block.bytes.data(), block.bytes.size());
        at += block.bytes.size();
    }
    if (!loader.empty()) std::memcpy(p.data() + at, loader.data(), loader.size());
    // Padding after the loader becomes 0xFF; the rest of the buffer was zero-filled by assign.
    std::memset(p.data() + at + loader.size(), 0xFF, size_t(loaderLength) - loader.size());
    return ProjectOk;
}

void setProjectLimit(std::vector<uint8_t>& project, uint32_t limit) {
    // A buffer too short to hold the field is left unchanged.
    if (project.size() >= kProjectLimitOffset + 4) put32(&project[kProjectLimitOffset], limit);
}

void writeFileNames(uint8_t field[kFileNamesField], const std::vector<std::string>& gbkNames) {
    std::memset(field, 0, kFileNamesField);
    size_t at = 0;
    for (const std::string& name : gbkNames) {
        const size_t free = kFileNamesField - at;
        // For example, with 55 bytes used, 4 remain; a 3-byte name needs 5, so "..." goes at 55-57
        // and byte 58 stays zero.
        if (name.size() + 2 > free) {
            if (free >= 4) std::memcpy(field + at, "...", 3);  // the zero follows
            return;
        }
        std::memcpy(field + at, name.data(), name.size());
        at += name.size();
        field[at++] = '\r';
    }
}

void setProjectFiles(std::vector<uint8_t>& project, const std::vector<std::string>& paths) {
    if (project.size() < kProjectHeader) return;
    std::vector<std::string> names;
    for (const std::string& path : paths) {
        const size_t cut = path.find_last_of("/\\");
        // Both separators count, so C:\code\a.hex and dir/a.hex both give a.hex.
        names.push_back(utf8ToGbk(cut == std::string::npos ? path : path.substr(cut + 1)));
    }
    project[kFileCountOffset] = uint8_t('0' + paths.size());
    writeFileNames(&project[kFileNamesOffset], names);
}

int parseLimitText(std::string_view text, uint32_t* limit) {
    if (text.empty()) return LimitEmpty;
    for (char c : text)
        if (c < '0' || c > '9') return LimitNotDecimal;
    *limit = parseDecimalSkipping(text);
    return LimitOk;
}

bool needsLoader(std::span<const uint8_t> paramBlock) {
    ParamSections s;
    if (findParamSections(paramBlock, &s) != ProjectOk) return false;
    // Within bounds: the chip section is at least 40 bytes and the type sits at its offset 2.
    return isBankedFamily(get16(paramBlock.data() + s.chipOffset + kChipTypeOffset));
}

std::string loaderName(std::span<const uint8_t> paramBlock) {
    ParamSections s;
    if (findParamSections(paramBlock, &s) != ProjectOk) return {};
    const char* text = reinterpret_cast<const char*>(paramBlock.data() + s.restOffset);
    // strnlen stops at restLength, so an empty rest section, or one without a zero byte, gives "".
    const size_t length = strnlen(text, s.restLength);
    if (length == s.restLength) return {};  // not terminated inside its section
    std::string name = gbkToUtf8(std::string_view(text, length));
    // A plain file name only: the block must not reach outside the data directory.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return {};
    return name;
}

bool readLoaderFile(const std::string& name, std::vector<uint8_t>* loader, const std::string& dir) {
    loader->clear();
    // The name is checked here too because any caller may pass one. loader is cleared first, so
    // every false return leaves it empty.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    std::string bytes;
    const std::string path = dir.empty() ? dataPath(name) : joinPath(dir, name);
    // kLoaderMaxFile (1 MiB) is passed to readFile as its limit.
    if (readFile(path, bytes, kLoaderMaxFile) != FileOk) return false;
    loader->assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace bx::codedata
