// Download projects and firmware packages sealed for a programmer, as the
// host sends them: what the simulated programmer's check must accept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codedata/download_project.h"

namespace bx::sim::test {

// Length of a project with one region and one block of n bytes: 214 + n.
inline constexpr size_t kOneBlockProjectOverhead = 214;

// The unsealed project: options and chip section of model "UPD78F0500"
// (type id 0x21, one region 0-0x1FFF), one block at 0x0100 of
// length - kOneBlockProjectOverhead bytes (a counting pattern), the limit.
std::vector<uint8_t> plainProject(size_t length, uint32_t limit = codedata::kNoLimit);

// plainProject sealed for the programmer whose identity starts with id.
std::vector<uint8_t> sealedProject(const uint8_t* id, size_t length,
                                   uint32_t limit = codedata::kNoLimit);

// A firmware update package with an image of n bytes, sealed for id.
std::vector<uint8_t> sealedFirmware(const uint8_t* id, size_t n);

}  // namespace bx::sim::test
