// HCS12 banked addresses to linear addresses.
#pragma once

#include <cstdint>

#include "codedata/code_image.h"

namespace bx::codedata {

// The linear address of a banked one: 0x4000–0xFFFF → | 0x30000; above
// 0x10000 a page number in bits 16 and up with a window offset 0x8000–0xBFFF
// → page × 0x4000 + offset within the page; other addresses unchanged.
uint32_t linearAddress(uint32_t banked);

// Moves every byte to the linear address of its banked one. A block is cut
// wherever the mapping jumps (at 0x4000, 0x10000, 0x10001 and every 16 KiB
// above), so each piece lands where its own bytes belong; pieces that touch
// or overlap afterwards become one block (where two banked addresses give
// one linear address, the byte of the block earlier in the list is kept).
// Blocks come out in ascending start order. Throws std::bad_alloc.
void mapBankedAddresses(CodeImage& image);

}  // namespace bx::codedata
