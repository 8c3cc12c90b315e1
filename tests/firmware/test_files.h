// Scratch files for tests: a fresh directory per test (safe under ctest -j)
// and Intel HEX files written from address-tagged byte runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bx::test {

class ScratchDir {
  public:
    ScratchDir();   // a new directory under $TMPDIR (or /tmp)
    ~ScratchDir();  // removes it with everything in it
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

struct HexRun {
    uint32_t start;
    std::vector<uint8_t> bytes;
};

// Intel HEX text (CR LF lines, 16 data bytes a record, type 04 records where
// the upper address half changes, end record), with correct checksums.
std::string intelHex(const std::vector<HexRun>& runs);

bool writeText(const std::string& path, const std::string& text);
std::vector<uint8_t> readBytes(const std::string& path);
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// `length` bytes of a fixed, non-repeating pattern.
std::vector<uint8_t> patternBytes(size_t length, uint32_t seed = 1);

}  // namespace bx::test
