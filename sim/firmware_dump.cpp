/*
 * Writes a readable dump of an opened firmware package. describeFirmware turns the header and the
 * start of the image into text, and writeFirmwareDump places that text and the raw bytes beside
 * each other in a directory.
 */
#include "sim/firmware_dump.h"

#include <cstdio>
#include <filesystem>

#include "firmware/firmware_package.h"
#include "link/frames.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace bx::sim {

namespace {

constexpr size_t kShownBytes = 64;

// Prints two hex digits per byte with spaces between them, starting a new line indented by two
// spaces after every 16 bytes.
std::string hexBytes(const uint8_t* p, size_t n) {
    std::string out;
    char two[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", p[i]);
        if (i) out += (i % 16) ? " " : "\n  ";
        out += two;
    }
    return out;
}

}  // namespace

std::string describeFirmware(const uint8_t* opened, size_t length, const std::string& programmer) {
    std::string out = "firmware package accepted by " + programmer + "\n";
    // Stops here so that the fixed header offsets read below never go past the buffer.
    if (length < firmware::kPackageHeader) return out + "too short for its header\n";
    const uint8_t* image = opened + firmware::kPackageHeader;
    const size_t n = length - firmware::kPackageHeader;
    uint32_t sum = 0;
    // A plain byte sum that wraps modulo 2^32, printed next to the header's stored sum so the two
    // can be compared.
    for (size_t i = 0; i < n; ++i) sum += image[i];
    char line[160];
    out += "link key K1: " + hexBytes(opened, 8) + "\n";
    std::snprintf(line, sizeof line, "image length: %u (0x%X) bytes, package %zu bytes\n",
                  link::get32(opened + 8), link::get32(opened + 8), length);
    out += line;
    std::snprintf(line, sizeof line, "image sum: 0x%08X (header), 0x%08X (image)\n",
                  link::get32(opened + 12), sum);
    out += line;
    const size_t shown = n < kShownBytes ? n : kShownBytes;
    // Shows the last index of the range; with an empty image the label reads 0-0 and no bytes
    // follow.
    std::snprintf(line, sizeof line, "image bytes 0-%zu:\n  ", shown ? shown - 1 : 0);
    out += line + hexBytes(image, shown) + "\n";
    return out;
}

bool writeFirmwareDump(const std::string& dir, const std::vector<uint8_t>& opened,
                       const std::string& programmer, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = dir + ": " + ec.message();
        return false;
    }
    const std::string textPath = joinPath(dir, kDumpFirmwareDescription);
    const std::string binPath = joinPath(dir, kDumpFirmwareFile);
    // The description is written before the binary, so a failure there leaves the binary
    // untouched.
    if (writeFileAtomic(textPath, describeFirmware(opened.data(), opened.size(), programmer)) !=
        FileOk) {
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

}  // namespace bx::sim
