/*
 * Helpers for the firmware tests. One makes a scratch directory with mkdtemp and removes it with
 * its contents on destruction. Others build Intel HEX text from address-tagged runs, read and
 * write whole files, and make seeded pseudo-random byte patterns.
 */
#include "test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace bx::test {

ScratchDir::ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    // $TMPDIR is used only when it is set and non-empty. mkdtemp replaces the trailing XXXXXX in
    // the writable copy.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/braxo-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (::mkdtemp(buffer.data())) path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Errors are collected in an error code, so destruction never throws.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

namespace {

void appendRecord(std::string& out, uint16_t address, uint8_t type, const uint8_t* data, size_t n) {
    char text[16];
    // The record checksum covers count, both address bytes, type and data. ":0100000000FF" sums to
    // 1, so its checksum is 0xFF, the two's complement.
    uint8_t sum = uint8_t(n + (address >> 8) + (address & 0xFF) + type);
    std::snprintf(text, sizeof text, ":%02X%04X%02X", unsigned(n), unsigned(address),
                  unsigned(type));
    out += text;
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "%02X", unsigned(data[i]));
        out += text;
        sum = uint8_t(sum + data[i]);
    }
    std::snprintf(text, sizeof text, "%02X\r\n", unsigned(uint8_t(-sum)));
    out += text;
}

}  // namespace

std::string intelHex(const std::vector<HexRun>& runs) {
    std::string out;
    // Starts at -1 so the first data record is always preceded by a type 04 record; for 0x08006000
    // that record holds 08 00.
    long upper = -1;
    for (const HexRun& run : runs) {
        size_t at = 0;
        while (at < run.bytes.size()) {
            uint32_t address = run.start + uint32_t(at);
            if (long(address >> 16) != upper) {
                upper = long(address >> 16);
                const uint8_t data[2] = {uint8_t(upper >> 8), uint8_t(upper)};
                appendRecord(out, 0, 4, data, 2);
            }
            size_t n = std::min<size_t>(16, run.bytes.size() - at);
            // Example: at 0x0800FFF8 only 8 bytes fit, so the next record starts at 0x08010000
            // after a new type 04 record.
            n = std::min<size_t>(n, 0x10000 - (address & 0xFFFF));  // stay inside the segment
            appendRecord(out, uint16_t(address), 0, run.bytes.data() + at, n);
            at += n;
        }
    }
    // End-of-file record: type 01 with no data.
    appendRecord(out, 0, 1, nullptr, 0);
    return out;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    // The stream state reports both a failed open and a failed write.
    return bool(file);
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A missing file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

std::vector<uint8_t> patternBytes(size_t length, uint32_t seed) {
    std::vector<uint8_t> bytes(length);
    // The seed is scrambled once, then each byte is bits 16..23 of a linear congruential step, so
    // the same seed always gives the same bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return bytes;
}

}  // namespace bx::test
