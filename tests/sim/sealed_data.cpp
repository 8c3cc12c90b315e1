/*
 * Builds the inputs a simulated programmer's check must accept. plainProject composes a one-block
 * download project and stamps its limit and file list, sealedProject seals that project for an
 * identity, and sealedFirmware wraps a generated image in a firmware package and seals it.
 */
#include "sealed_data.h"

#include "codedata/project_seal.h"
#include "firmware/firmware_package.h"
#include "project_fixtures.h"

namespace bx::sim::test {

std::vector<uint8_t> plainProject(size_t length, uint32_t limit) {
    // The block takes what is left of the requested length after the fixed one-block overhead, so
    // length must be at least kOneBlockProjectOverhead; for example, length 1238 gives a 1024-byte
    // block.
    std::vector<uint8_t> data(length - kOneBlockProjectOverhead);
    // Each byte is the low byte of i*7+3, so the block begins 3, 10, 17, 24.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
    const auto params = codedata::test::paramBlock(0x21, "UPD78F0500", {{0, 0, 0x1FFF}});
    const auto image = codedata::test::composed({{0x0100, data}}, 0x1234);
    std::vector<uint8_t> project;
    codedata::buildDownloadProject(params, image, {}, &project);
    codedata::setProjectLimit(project, limit);
    codedata::setProjectFiles(project, {"/tmp/app.hex"});
    return project;
}

std::vector<uint8_t> sealedProject(const uint8_t* id, size_t length, uint32_t limit) {
    std::vector<uint8_t> project = plainProject(length, limit);
    codedata::sealProject(id, project, 1000, 2000, 36720000);
    return project;
}

std::vector<uint8_t> sealedFirmware(const uint8_t* id, size_t n) {
    std::vector<uint8_t> image(n);
    // Each byte is the low byte of i XOR 0x5A, so the image begins 0x5A, 0x5B, 0x58.
    for (size_t i = 0; i < n; ++i) image[i] = uint8_t(i ^ 0x5A);
    std::vector<uint8_t> package = firmware::firmwarePackageFrom(image.data(), image.size());
    firmware::sealFirmwarePackage(id, package);
    return package;
}

}  // namespace bx::sim::test
