// Encrypted firmware files (.binbx) as the update reads them from disk, and
// firmware packages as a programmer opens them.
#include "firmware/firmware_file.h"
#include "firmware/firmware_package.h"
#include "fuzz_target.h"
#include "memory_file.h"
#include "seal/sealed_file.h"

using namespace bx::firmware;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bx::fuzz::MemoryFile file;
    std::vector<uint8_t> content;
    readFirmwareFile(file.hold(data, size), content);

    static const uint8_t kId[8] = {0x53, 0x49, 0x4D, 0, 0, 0, 0, 0};
    std::vector<uint8_t> opened;
    const int status = openFirmwarePackage(kId, data, size, opened);
    FUZZ_REQUIRE(checkFirmwarePackage(kId, data, size) == (status == PackageOk));
    return 0;
}
