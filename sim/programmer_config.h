// What one simulated programmer is and how it misbehaves on demand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace bx::sim {

constexpr int kUniqueIdLength = 12;
constexpr int kInfoLength = 84;
using UniqueId = std::array<uint8_t, kUniqueIdLength>;

// How the programmer answers the information query {8, 2, 192, 0}.
enum class InfoForm : uint8_t {
    Split,  // code 192 with record bytes 0-11, then {8, 2, 191, 0} gets bytes 12-83
    Whole,  // code 1: the reply is the whole 84-byte record (its bytes 4-5 carry the code)
};

// How the programmer answers command 19 (firmware update entry).
enum class UpdateEntry : uint8_t {
    Restart,  // 190, then off the bus and back in update mode, where it answers 189
    Direct,   // 189 at once
};

// From which exchange on the programmer stops answering data messages.
enum class SilentAt : uint8_t { Never, All, Opening, Size, Piece, Closing, Verdict };

// An awayMs that never ends: the programmer does not come back.
constexpr uint32_t kAwayForever = UINT32_MAX;

struct Faults {
    SilentAt silentAt = SilentAt::Never;
    int resendsPerPiece = 0;            // answers 250 this many times to every piece
    int64_t disconnectAfterBytes = -1;  // ends the connection once this many data bytes came
    uint32_t slowMs = 0;                // every data reply waits this long
    bool refuseOpen = false;            // every connection is closed at once
    bool wrongInfoCode = false;         // the second information reply carries 190, not 191
    bool wrongIdentity = false;         // checks received data under another identity than its own
    bool silentUpdateEntry = false;     // no answer to command 19 (firmware update entry)
};

struct ProgrammerConfig {
    UniqueId uniqueId{};
    uint32_t firmwareVersion = 0x2101;  // V2.1.0.1
    uint32_t iapVersion = 0x1000;       // V1.0.0.0
    uint32_t hardwareVersion = 0x21;    // V2.1
    uint32_t totalCount = 0;
    uint32_t currentCount = 0;
    uint32_t totalSuccess = 0;
    uint32_t currentSuccess = 0;
    uint32_t limitCount = 0xFFFFFFFF;  // no limit
    uint16_t pieceSize = 2048;         // the next piece size announced in offset 6
    InfoForm infoForm = InfoForm::Split;
    UpdateEntry updateEntry = UpdateEntry::Restart;
    uint32_t awayMs = 1000;            // time off the bus when restarting; kAwayForever: never back
    std::optional<UniqueId> rejoinId;  // identity after coming back, when another
    // The firmware version it comes back with after accepting a firmware
    // package; without one it keeps its version.
    std::optional<uint32_t> newFirmwareVersion;
    Faults faults;
};

// Default unique id of the n-th programmer: "53494D" then zeros, n at the end.
UniqueId defaultUniqueId(uint32_t n);

}  // namespace bx::sim
