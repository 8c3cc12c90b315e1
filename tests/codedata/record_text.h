// Building code-file text and checking images in the code-data tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codedata/code_image.h"

namespace bx::codedata::test {

using Bytes = std::vector<uint8_t>;

// n bytes first, first + 1, ... (wrapping).
Bytes counting(uint8_t first, size_t n);

// One Intel HEX record with its checksum (plus `checksumDelta` to spoil it).
std::string ihex(uint8_t type, uint16_t address, const Bytes& data, int checksumDelta = 0);
std::string ihexEnd();
// One S-record: type '0'..'9', address of 2/3/4 bytes by type.
std::string srec(char type, uint32_t address, const Bytes& data, int checksumDelta = 0);

std::string joinLines(const std::vector<std::string>& lines, std::string_view eol = "\r\n");

struct Block {
    uint32_t start;
    Bytes bytes;
    bool operator==(const Block&) const = default;
};

std::vector<Block> blocksOf(const CodeImage& image);
CodeImage imageOf(const std::vector<Block>& blocks);

void PrintTo(const Block& block, std::ostream* os);

// A fresh directory, removed with its contents afterwards.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(std::string_view name) const;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void writeFile(const std::string& path, std::string_view bytes);
std::string readWholeFile(const std::string& path);

}  // namespace bx::codedata::test
