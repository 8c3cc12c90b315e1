/*
 * Builds code-file text for the tests and converts images for comparison. ihex and srec produce
 * one record line each, with a correct checksum or one spoiled by checksumDelta, and joinLines
 * joins the lines into file text. blocksOf and imageOf convert between CodeImage and the plain
 * Block lists the tests compare. PrintTo formats those blocks in gtest messages. TempDir provides
 * a fresh directory removed with its contents, and writeFile and readWholeFile move whole files as
 * bytes.
 */
#include "record_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

namespace bx::codedata::test {

namespace {

// Two upper-case hex digits. The buffer of 3 holds the terminator.
std::string hexPair(uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

}  // namespace

// The uint8_t cast wraps, so counting(0xFE, 3) gives FE FF 00.
Bytes counting(uint8_t first, size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(first + i);
    return out;
}

// Record bytes are count, address high, address low, type, then the data. The checksum is the
// two's complement of their sum, so the whole line sums to 0 mod 256. Example: the end record 00
// 00 00 01 sums to 1, giving checksum FF and ":00000001FF".
std::string ihex(uint8_t type, uint16_t address, const Bytes& data, int checksumDelta) {
    Bytes record = {uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), type};
    record.insert(record.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : record) sum = uint8_t(sum + b);
    std::string line = ":";
    for (uint8_t b : record) line += hexPair(b);
    return line + hexPair(uint8_t(-sum + checksumDelta));
}

std::string ihexEnd() {
    return ihex(0x01, 0, {});
}

std::string srec(char type, uint32_t address, const Bytes& data, int checksumDelta) {
    // Types '2' and '8' carry 3 address bytes, '3' and '7' carry 4, and every other type carries
    // 2.
    const int addressBytes = type == '2' || type == '8' ? 3 : type == '3' || type == '7' ? 4 : 2;
    // The count covers the address bytes, the data and the checksum byte.
    Bytes record = {uint8_t(addressBytes + data.size() + 1)};
    for (int i = addressBytes - 1; i >= 0; --i) record.push_back(uint8_t(address >> (8 * i)));
    record.insert(record.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : record) sum = uint8_t(sum + b);
    std::string line = std::string("S") + type;
    for (uint8_t b : record) line += hexPair(b);
    // The S-record checksum is the one's complement of the sum of the count, address and data
    // bytes.
    return line + hexPair(uint8_t(~sum + checksumDelta));
}

std::string joinLines(const std::vector<std::string>& lines, std::string_view eol) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += eol;
    }
    return out;
}

std::vector<Block> blocksOf(const CodeImage& image) {
    std::vector<Block> out;
    for (const DataBlock& block : image.blocks) out.push_back({block.start, block.bytes});
    return out;
}

CodeImage imageOf(const std::vector<Block>& blocks) {
    CodeImage image;
    for (const Block& block : blocks) image.blocks.push_back({block.start, block.bytes});
    // The total is recomputed so an image built here matches an assembled one in its total field
    // as well.
    updateTotal(image);
    return image;
}

// gtest finds this through argument-dependent lookup. Only the first 24 bytes are printed, and
// "..." marks longer blocks.
void PrintTo(const Block& block, std::ostream* os) {
    char text[48];
    std::snprintf(text, sizeof text, "{0x%X, %zu bytes:", block.start, block.bytes.size());
    *os << text;
    for (size_t i = 0; i < block.bytes.size() && i < 24; ++i) *os << ' ' << hexPair(block.bytes[i]);
    *os << (block.bytes.size() > 24 ? " ...}" : "}");
}

TempDir::TempDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/bxcode-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. If it fails, path_ stays empty and the EXPECT below
    // fails the test.
    if (::mkdtemp(pattern.data())) path_ = pattern;
    EXPECT_FALSE(path_.empty());
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // An ASSERT inside a void helper returns from this helper only, not from the calling test.
    ASSERT_TRUE(out.good()) << path;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace bx::codedata::test
