/*
 * Writes a readable description and the raw bytes of an accepted project into a dump directory.
 * describeProject runs the opened bytes through codedata::parseProject. When the layout reads, it
 * lists the header fields, the seal time, the file names, the options and chip sections (decoded
 * where long enough, then dumped as hex), the image blocks and the loader. writeProjectDump writes
 * the description and the binary into one directory, and writeProgrammerDumps first checks that
 * the programmer id is plain hex, then writes both to the shared directory and to a subdirectory
 * named after the programmer.
 */
#include "sim/project_dump.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "codedata/chip_section.h"
#include "codedata/custom_id.h"
#include "codedata/project_seal.h"
#include "link/frames.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "plugins/common/param_block.h"

namespace bx::sim {

namespace {

using link::get16;
using link::get32;

constexpr size_t kBytesPerLine = 16;

// Formats into a 256-byte stack buffer; vsnprintf cuts any longer result, so each call formats one
// short field or line.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// Bytes as hexadecimal pairs, 16 to a line, each line indented.
std::string hexLines(const uint8_t* p, size_t length) {
    std::string out;
    // Each pass writes up to 16 pairs after an indent: 20 bytes give one line of 16 pairs and one
    // of 4.
    for (size_t at = 0; at < length; at += kBytesPerLine) {
        out += "   ";
        for (size_t i = at; i < length && i < at + kBytesPerLine; ++i) out += format(" %02X", p[i]);
        out += '\n';
    }
    return out;
}

// The local date and time a project's time stamp stands for.
std::string stampText(uint32_t seconds) {
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Counts from 2015-01-01 with no time zone applied: whole years are removed first, then whole
    // months, and the remainder is the day. 31 * 86400 + 3600 seconds gives days 31, which passes
    // January exactly, so the result is 2015-02-01 01:00:00.
    uint32_t days = seconds / 86400;
    const uint32_t rest = seconds % 86400;
    int year = 2015;
    auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    while (days >= uint32_t(leap(year) ? 366 : 365)) days -= leap(year++) ? 366 : 365;
    int month = 0;
    // February gets its extra day only in leap years, where the bool adds 1 to 28.
    while (days >= uint32_t(kMonthDays[month] + (month == 1 && leap(year)))) {
        days -= uint32_t(kMonthDays[month] + (month == 1 && leap(year)));
        ++month;
    }
    return format("%04d-%02d-%02d %02u:%02u:%02u", year, month + 1, int(days) + 1, rest / 3600,
                  rest / 60 % 60, rest % 60);
}

std::string limitText(uint32_t limit) {
    return limit == codedata::kNoLimit ? std::string("none") : std::to_string(limit);
}

std::string describeOptions(const uint8_t* o, size_t length) {
    std::string out = format("options section: %zu bytes\n", length);
    using namespace bx::param;
    // Decodes the named fields only when the section reaches the end of the custom ID value field;
    // a shorter section gets just the limit line before the hex dump.
    if (length >= OptCustomIdValue + codedata::kCustomIdMaxLength) {
        out += format("  end action %u, voltage %u, baud %u, auto program %u\n", o[OptEndAction],
                      o[OptVoltage], get32(o + OptBaud), o[OptAutoProgram]);
        out += "  limit " + limitText(get32(o + OptCountLimit)) + "\n";
        const uint32_t idLength = get32(o + OptCustomIdLength);
        out += format("  custom ID length %u, address 0x%08X, value", idLength,
                      get32(o + OptCustomIdAddress));
        // Prints at most kCustomIdMaxLength value bytes, whatever length the section states.
        for (uint32_t i = 0; i < idLength && i < codedata::kCustomIdMaxLength; ++i)
            out += format(" %02X", o[OptCustomIdValue + i]);
        out += '\n';
    } else {
        out += "  limit " + limitText(get32(o + OptCountLimit)) + "\n";
    }
    return out + hexLines(o, length);
}

std::string describeChip(const uint8_t* c, size_t length) {
    std::string out = format("chip section: %zu bytes\n", length);
    const char* model = reinterpret_cast<const char*>(c + param::ChipModelName);
    // The model name ends at its first zero byte or at the field width, whichever comes first, and
    // is converted from GBK to UTF-8 for the text file.
    const std::string name(model, strnlen(model, param::kModelNameField));
    const size_t countAt = get16(c + codedata::kChipSectionCountOffset);
    out += format("  type id 0x%04X, model %s\n", get16(c + codedata::kChipSectionTypeId),
                  gbkToUtf8(name).c_str());
    // The region count's offset is read from the section itself. The list is printed only when the
    // 4-byte count fits, and it stops with a note at the first region that would run past the
    // section.
    if (countAt + 4 <= length) {
        const uint32_t count = get32(c + countAt);
        out += format("  regions %u\n", count);
        for (uint32_t k = 0; k < count; ++k) {
            // Region k starts after the count at countAt + 4 + k * kChipSectionRegionBytes, and
            // its first three 32-bit words are printed as type, start and end.
            const size_t at = countAt + 4 + codedata::kChipSectionRegionBytes * k;
            if (at + codedata::kChipSectionRegionBytes > length) {
                out += "  (the region list runs past the section)\n";
                break;
            }
            out += format("  region %u: type %u, 0x%08X-0x%08X\n", k, get32(c + at),
                          get32(c + at + 4), get32(c + at + 8));
        }
    }
    return out + hexLines(c, length);
}

}  // namespace

std::string describeProject(const uint8_t* p, size_t length, const std::string& programmer) {
    codedata::ProjectContents c;
    std::string out = "programmer " + programmer + "\n";
    // An unreadable layout still yields the programmer line and the size, so a dump always has
    // some text.
    if (codedata::parseProject(p, length, &c) != codedata::ProjectOk)
        return out + format("project: %zu bytes, layout unreadable\n", length);

    out += format("project: %zu bytes, kind 0x%04X, payload %u bytes, payload sum 0x%08X\n", length,
                  c.projectKind, c.payloadLength, c.payloadSum);
    out +=
        format("sealed: %s (%u s after 2015-01-01)\n", stampText(c.timestamp).c_str(), c.timestamp);
    // The file count is stored as an ASCII digit, so subtracting '0' gives the number.
    out += format("files: %d", c.fileCount - '0');
    for (const std::string& name : c.fileNames) out += " \"" + gbkToUtf8(name) + "\"";
    out += "\n";
    out += "limit: " + limitText(c.limit) + "\n";
    out += describeOptions(p + c.optionsOffset, c.optionsLength);
    out += describeChip(p + c.chipOffset, c.chipLength);
    out += format("directory: %u bytes (2 + %zu + %zu + %zu)\n", c.directoryLength, c.optionsLength,
                  c.chipLength, 12 + 8 * c.blocks.size());
    out += format("image: %u bytes in %zu blocks, checksum 0x%04X\n", c.total, c.blocks.size(),
                  c.checksum);
    for (size_t i = 0; i < c.blocks.size(); ++i)
        out += format("  block %zu: start 0x%08X, length 0x%X\n", i, c.blocks[i].start,
                      c.blocks[i].length);
    if (c.loaderLength)
        out += format("loader: %zu bytes at offset %zu\n", c.loaderLength, c.loaderOffset);
    else
        out += "loader: none\n";
    return out;
}

bool writeProjectDump(const std::string& dir, const std::vector<uint8_t>& opened,
                      const std::string& programmer, std::string* error) {
    std::error_code ec;
    // create_directories reports failures through ec rather than throwing, and a directory that
    // already exists is not an error.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = dir + ": " + ec.message();
        return false;
    }
    const std::string text = describeProject(opened.data(), opened.size(), programmer);
    const std::string textPath = joinPath(dir, kDumpDescriptionFile);
    const std::string binPath = joinPath(dir, kDumpProjectFile);
    // The description is written before the binary; a failure of either write returns false with
    // fileProblem's message.
    if (writeFileAtomic(textPath, text) != FileOk) {
        *error = fileProblem();
        return false;
    }
    if (writeFileAtomic(binPath, std::string_view(reinterpret_cast<const char*>(opened.data()),
                                                  opened.size())) != FileOk) {
        *error = fileProblem();
        return false;
    }
    return true;
}

bool writeProgrammerDumps(const std::string& dir, const std::vector<uint8_t>& opened,
                          const std::string& programmer, std::string* error) {
    // Only 1 to 64 hex digits pass, so the id can hold no path separator or dot, and joinPath(dir,
    // programmer) names a single subdirectory of dir.
    if (programmer.empty() || programmer.size() > 64 ||
        programmer.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
        *error = "programmer id '" + programmer + "' is no directory name";
        return false;
    }
    // The shared copy is written first; && skips the per-programmer copy when it fails, so *error
    // always describes the first failure.
    return writeProjectDump(dir, opened, programmer, error) &&
           writeProjectDump(joinPath(dir, programmer), opened, programmer, error);
}

}  // namespace bx::sim
