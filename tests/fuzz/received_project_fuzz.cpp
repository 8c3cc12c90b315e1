// Download projects and firmware packages as the simulated programmer
// checks and opens them, and the description --dump writes of an accepted
// project. First byte: 0 the rest is a project to seal for the programmer
// first (so the layout checks behind the seal are reached), 1 a project as
// it arrived, 2 a firmware package as it arrived.
#include "codedata/download_project.h"
#include "codedata/project_seal.h"
#include "fuzz_target.h"
#include "link/frames.h"
#include "sim/project_dump.h"
#include "sim/receive_check.h"

using namespace bx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint8_t kIdentity[16] = {0x53, 0x49, 0x4D, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::vector<uint8_t> bytes(data + 1, data + size);
    uint32_t job = link::JobDownload;
    switch (data[0] % 3) {
        case 0:
            if (bytes.size() < codedata::kProjectHeader) return 0;
            codedata::sealProject(kIdentity, bytes, 0, 0, 0);
            break;
        case 1:
            break;
        default:
            job = link::JobFirmwareFile;
            break;
    }
    const sim::ReceiveResult result = sim::checkReceived(kIdentity, job, bytes);
    if (result.verdict == sim::VerdictAccepted && job == link::JobDownload) {
        FUZZ_REQUIRE(result.opened.size() == bytes.size());
        sim::describeProject(result.opened.data(), result.opened.size(),
                             "53494D000000000000000001");
    }
    return 0;
}
