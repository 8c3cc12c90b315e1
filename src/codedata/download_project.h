// The download project: everything the programmer needs to program chips on
// its own, in one buffer. Multi-byte fields are little-endian except
// directoryLength.
//   0  u32  payloadSum      sum of bytes 88.. before scrambling
//   4  u32  payloadLength   length - 88
//   8  4    reserved (zero)
//  12  u32  projectKind     0x2001
//  16  8    payloadKey      scrambles the payload
//  24  u32  timestamp       seconds since 2015-01-01 00:00:00 local time
//  28  u8   fileCount       '0' + number of code files
//  29  59   fileNames       GBK names, each followed by CR, then a zero byte
//  88  u16 BE directoryLength  2 + options + chip section + 12 + 8n
//  90       options section (limit count at project offset 102)
//           chip section
//           image directory: u16 size (12 + 8n), u16 checksum, u32 total,
//                            u32 n, n x {u32 length, u32 start}
//           image data (total bytes)
//           loader (HCS12 family only), 0xFF-padded to a multiple of 8
// Bytes 0-87 are the header, the rest the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codedata/compose_image.h"

namespace bx::codedata {

inline constexpr size_t kProjectHeader = 88;
inline constexpr uint32_t kProjectKind = 0x2001;
inline constexpr size_t kFileNamesOffset = 29;
inline constexpr size_t kFileNamesField = 59;
inline constexpr size_t kFileCountOffset = 28;
inline constexpr size_t kProjectLimitOffset = 102;
inline constexpr uint32_t kNoLimit = 0xFFFFFFFF;
inline constexpr size_t kLoaderAlign = 8;

enum ProjectResult : int {
    ProjectOk = 0,
    ProjectBadParams = 1,  // the parameter block's sections do not fit in it
    ProjectNoImage = 2,    // the image holds no data
    ProjectTooLarge = 3,   // directory over 65535 bytes, or data over 4 GiB
    ProjectTooShort = 4,   // shorter than its header
    ProjectBadSum = 5,     // payload does not match payloadSum
    ProjectBadLayout = 6,  // directory or sections inconsistent with the length
};

// Where the options and chip sections lie inside a parameter block
// (u32 body length L, then length-prefixed sections; L + 4 bytes in all).
struct ParamSections {
    size_t optionsOffset = 0, optionsLength = 0;
    size_t chipOffset = 0, chipLength = 0;
    size_t restOffset = 0, restLength = 0;  // further sections of some families
};
inline constexpr size_t kMinOptionsSection = 16;  // up to and including the limit count
inline constexpr size_t kMinChipSection = 40;

// ProjectOk when both sections are at least their minimum length and lie
// inside the block's L + 4 bytes, which lie inside `block`.
int findParamSections(std::span<const uint8_t> block, ParamSections* out);

// Header, options and chip sections of the parameter block, the image
// directory, the image data and the loader (padded with 0xFF to a multiple
// of 8). The limit is kNoLimit, no file names (fileCount '0'), the header
// fields 0-27 zero until sealProject.
int buildDownloadProject(std::span<const uint8_t> paramBlock, const ComposedImage& composed,
                         std::span<const uint8_t> loader, std::vector<uint8_t>* project);

// Writes the limit count into the options section (project offset 102).
void setProjectLimit(std::vector<uint8_t>& project, uint32_t limit);

// Fills the 59-byte fileNames field from file names already in GBK: each
// name is written with its CR while name + 2 bytes still fit (room for the
// CR and the closing zero); the first that does not ends the list, replaced
// by "..." and a zero byte when at least 4 bytes are left. Unused bytes are zero.
void writeFileNames(uint8_t field[kFileNamesField], const std::vector<std::string>& gbkNames);

// fileCount and fileNames from the loaded files' paths (UTF-8, load order):
// the part after the last "/" or "\", converted to GBK.
void setProjectFiles(std::vector<uint8_t>& project, const std::vector<std::string>& paths);

// The limit text of the main window: ProjectOk with its decimal value
// (modulo 2^32); LimitEmpty / LimitNotDecimal otherwise.
enum LimitResult : int { LimitOk = 0, LimitEmpty = 1, LimitNotDecimal = 2 };
int parseLimitText(std::string_view text, uint32_t* limit);

// The loader: HCS12-family blocks name a file in their third section,
// read from the data directory and sent after the image.
bool needsLoader(std::span<const uint8_t> paramBlock);
std::string loaderName(std::span<const uint8_t> paramBlock);  // "" when none or unusable
// Reads the loader file (a plain file name, no directories) from `dir` (the
// data directory when empty); false when there is none or it cannot be read.
bool readLoaderFile(const std::string& name, std::vector<uint8_t>* loader,
                    const std::string& dir = {});

}  // namespace bx::codedata
