// The programmer's check of a complete transfer before it answers its
// verdict. A download project (job 196) must open under the link keys of the
// programmer's identity (checkProject) and its sections and image directory
// must agree with its length, or the programmer could not use it; a firmware
// package (jobs 187, 188) must open under the same keys
// (checkFirmwarePackage).
#pragma once

#include <cstdint>
#include <vector>

namespace bx::sim {

// The verdict the programmer sends after the closing 249.
enum ReceiveVerdict : uint16_t {
    VerdictAccepted = 199,   // verified: the host reports success
    VerdictBadSeal = 198,    // not sealed for this programmer, or changed on the way
    VerdictBadLayout = 197,  // a project that opens but whose layout is inconsistent
};

struct ReceiveResult {
    uint16_t verdict = VerdictBadSeal;
    // What was accepted, opened: a project with its header deciphered and
    // payload restored, a firmware package with its header deciphered and
    // image restored. Empty for refused data.
    std::vector<uint8_t> opened;
};

// identity: the 16 bytes the programmer identifies itself with (only the
// first 8 enter the keys); jobType 187, 188 or 196.
ReceiveResult checkReceived(const uint8_t* identity, uint32_t jobType,
                            const std::vector<uint8_t>& data);

}  // namespace bx::sim
