// The firmware a programmer is updated with, from the file the operator
// chose: an encrypted firmware file (.binbx, job 187) or a firmware HEX file
// (.hex, job 188), turned into the update package sealed for the programmer.
// Every refusal comes before anything is sent to the programmer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bx::firmware {

enum UpdateSourceResult : int {
    SourceOk = 0,
    SourceBadExtension = 1,   // neither "hex" nor "binbx"
    SourceHexLoadFailed = 2,  // HEX unreadable or not Intel HEX
    SourceHexNotOneBlock = 3,
    SourceHexBadAddress = 4,   // longer than 0x1A000 or not at 0x08006000
    SourceFileLoadFailed = 5,  // firmware file unreadable, its sum wrong, or no firmware size
};

// The largest content of a firmware file the maker can write: the header room
// and 0x1A000 image bytes, rounded up to whole cipher blocks.
inline constexpr size_t kFirmwareMaxContent = 0x1A010;

// What the operator sees for a refusal: lines for the log, then the text of
// the message box. `path` is the chosen file.
struct SourceRefusal {
    std::vector<std::string> logLines;
    std::string boxText;
};
SourceRefusal sourceRefusal(int code, const std::string& path);

struct UpdatePackage {
    std::vector<uint8_t> bytes;  // sealed, ready to send
    uint32_t jobType = 0;        // 187 firmware file, 188 HEX file
};

// Reads the chosen file and seals its image for the programmer whose
// identification starts with `id` (the first 8 bytes enter the keys). The
// extension is the text after the last "." of the path, in any case.
// `detail` (when not null) gets why a HEX file was refused, when known.
int prepareUpdatePackage(const std::string& path, const uint8_t id[8], UpdatePackage* out,
                         std::string* detail = nullptr);

}  // namespace bx::firmware
