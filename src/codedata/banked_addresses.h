// HCS12 banked addresses to linear addresses.
#pragma once

#include <cstdint>

#include "codedata/code_image.h"

namespace bx::codedata {

// The linear address of a banked one: 0x4000–0xFFFF → | 0x30000; above
// 0x10000 a page number in bits 16 and up with a window offset 0x8000–0xBFFF
// → page × 0x4000 + offset within the page; other addresses unchanged.
uint32_t linearAddress(uint32_t banked);

// Rewrites every block's start with linearAddress and sorts the blocks by
// the new start (stable). Lengths and bytes are not changed.
void mapBankedAddresses(CodeImage& image);

}  // namespace bx::codedata
