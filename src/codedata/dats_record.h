// bx.dats: the limit-count settings and the last parameter block, kept
// across program runs as a sealed file in the data directory.
//   0  u32  record length (24, or 28 + L with a parameter block)
//   4  u32  header length, 20
//   8  u32  0x22335588
//  12  u32  limit check box (1 checked)
//  16  u32  limit count (0 when the text is empty)
//  20  u32  0xDDCCAA77, the complement of the value at 8
//  24       the parameter block, L + 4 bytes (L its first u32), when held
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bx::codedata {

inline constexpr char kDatsFileName[] = "bx.dats";
inline constexpr char kDamagedSuffix[] = ".bad";
inline constexpr uint32_t kDatsHeaderLength = 20;
inline constexpr uint32_t kDatsMagic = 0x22335588;
inline constexpr size_t kDatsBaseLength = 24;

struct DatsRecord {
    bool limitChecked = false;
    uint32_t limit = 0;
    std::vector<uint8_t> paramBlock;  // empty when none is held
};

enum DatsResult : int {
    DatsOk = 0,
    DatsMissing = 1,      // no file: nothing restored
    DatsDamaged = 2,      // wrong sum, unknown layout or foreign: nothing restored
    DatsBadBlock = 3,     // limit settings restored, the parameter block unusable
    DatsWriteFailed = 4,  // the old file is left as it was
    DatsReadFailed = 5,   // exists but cannot be read: left alone
};

// The record as the main window's controls give it: the limit text's
// decimal digits (0 when empty), whatever the check box says.
DatsRecord makeDatsRecord(bool limitChecked, std::string_view limitText,
                          std::vector<uint8_t> paramBlock);

std::vector<uint8_t> encodeDats(const DatsRecord& record);
// DatsOk, DatsDamaged or DatsBadBlock (limit fields filled, block empty).
int decodeDats(const uint8_t* content, size_t length, DatsRecord* record);

// The data directory's bx.dats.
std::string datsPath();

// Written atomically (temporary file renamed over the old one).
int saveDats(const DatsRecord& record, const std::string& path = datsPath());
// A damaged or foreign file is renamed to path + ".bad" (replacing an older
// one) so that its content survives the next save.
int loadDats(DatsRecord* record, const std::string& path = datsPath());

}  // namespace bx::codedata
