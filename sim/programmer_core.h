// The behaviour of one programmer, independent of how messages reach it:
// each data message from the host goes in, the replies (and what the
// transport must do next) come out. Used by the socket server and by the
// emulated USB device of the kind-2 tests.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/programmer_config.h"

namespace bx::sim {

constexpr int kIdentityLength = 16;
// A transfer that saw no message for this long is abandoned: the host gave up.
constexpr uint64_t kStaleTransferMs = 5000;
// The largest transfer a programmer takes: far above any download project
// (a chip's flash image, its sections and a loader) or firmware package. A
// larger announcement is refused before anything is reserved for it.
constexpr uint32_t kMaxTransferBytes = 32u << 20;

struct CoreOutput {
    enum Action : uint8_t {
        None,
        Disconnect,  // end the connection now, sending nothing
        Restart,     // send the replies, then leave the bus and come back
    };
    std::vector<std::vector<uint8_t>> replies;  // data messages, in order
    uint32_t delayMs = 0;                       // wait before sending them
    Action action = None;
    bool projectAccepted = false;   // the replies carry the verdict on a new lastProject()
    bool firmwareAccepted = false;  // ... on a new lastFirmware()
};

// The last complete transfer the programmer received.
struct ReceivedTransfer {
    uint32_t jobType = 0;
    std::vector<uint8_t> data;
    bool verified = false;
    uint16_t verdict = 0;  // what checkReceived said (VerdictAccepted when verified)
};

class ProgrammerCore {
  public:
    explicit ProgrammerCore(const ProgrammerConfig& config);

    const ProgrammerConfig& config() const { return config_; }
    void setFaults(const Faults& faults) { config_.faults = faults; }
    // 12-byte unique id and the u32 LE firmware version.
    void identity(uint8_t* out16) const;
    // The 84-byte information record.
    std::vector<uint8_t> infoRecord() const;
    bool updateMode() const { return updateMode_; }

    // A host opened the device: any transfer in progress is forgotten.
    void connectionOpened();
    // One data message from the host at nowMs (any steady clock).
    CoreOutput handle(const uint8_t* data, size_t length, uint64_t nowMs);
    // Back on the bus after leaving it; takes the configured rejoin identity.
    void rejoin();

    const std::optional<ReceivedTransfer>& lastTransfer() const { return last_; }
    // The last project the programmer accepted, opened (header deciphered,
    // payload restored); kept when later transfers are refused.
    const std::optional<std::vector<uint8_t>>& lastProject() const { return lastProject_; }
    // The last firmware package the programmer accepted, opened (header
    // deciphered, image restored).
    const std::optional<std::vector<uint8_t>>& lastFirmware() const { return lastFirmware_; }
    // Data bytes received on the current connection.
    uint64_t connectionBytes() const { return connectionBytes_; }

  private:
    enum class Phase : uint8_t { Idle, Size, Data, Closing };

    CoreOutput handleCommand(const uint8_t* data, size_t length);
    CoreOutput handleSize(const uint8_t* data, size_t length);
    CoreOutput handlePiece(const uint8_t* data, size_t length);
    CoreOutput handleClosing(const uint8_t* data, size_t length);
    CoreOutput verdict();
    std::vector<uint8_t> reply(uint16_t command, uint16_t code, uint16_t extra) const;
    bool silent(SilentAt stage) const;
    void resetTransfer();

    ProgrammerConfig config_;
    bool updateMode_ = false;
    bool restartsIntoUpdate_ = false;
    bool restartsIntoNewFirmware_ = false;
    Phase phase_ = Phase::Idle;
    uint32_t jobType_ = 0;
    uint32_t expected_ = 0;
    int resendsGiven_ = 0;
    bool firstPiece_ = true;
    std::vector<uint8_t> data_;
    uint64_t lastActivity_ = 0;
    uint64_t connectionBytes_ = 0;
    std::optional<ReceivedTransfer> last_;
    std::optional<std::vector<uint8_t>> lastProject_;
    std::optional<std::vector<uint8_t>> lastFirmware_;
};

}  // namespace bx::sim
