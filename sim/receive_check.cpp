/*
 * Turns a complete transfer into a verdict: firmware jobs must open as a firmware package,
 * download jobs must open as a project and then parse, and any other job type is refused. Each
 * early return keeps the default VerdictBadSeal with nothing opened.
 */
#include "sim/receive_check.h"

#include "codedata/project_seal.h"
#include "firmware/firmware_package.h"
#include "link/frames.h"

namespace bx::sim {

ReceiveResult checkReceived(const uint8_t* identity, uint32_t jobType,
                            const std::vector<uint8_t>& data) {
    ReceiveResult result;
    if (jobType == link::JobFirmwareFile || jobType == link::JobFirmwareHex) {
        std::vector<uint8_t> opened;
        if (firmware::openFirmwarePackage(identity, data.data(), data.size(), opened) ==
            firmware::PackageOk) {
            result.verdict = VerdictAccepted;
            result.opened = std::move(opened);
        }
        return result;
    }
    if (jobType != link::JobDownload) return result;
    std::vector<uint8_t> opened;
    if (codedata::openProject(identity, data.data(), data.size(), &opened) != codedata::ProjectOk)
        return result;
    codedata::ProjectContents contents;
    // Only here, after the seal has opened, is the layout blamed instead of the seal.
    if (codedata::parseProject(opened.data(), opened.size(), &contents) != codedata::ProjectOk) {
        result.verdict = VerdictBadLayout;
        return result;
    }
    result.verdict = VerdictAccepted;
    result.opened = std::move(opened);
    return result;
}

}  // namespace bx::sim
