// Data of an image that lies outside every memory region of the chip.
#pragma once

#include <string>
#include <vector>

#include "codedata/code_image.h"
#include "codedata/range_list.h"

namespace bx::codedata {

// The address ranges holding data of the image that no region covers, in
// ascending order, touching ranges joined. Empty when every byte lies in a
// region, or when there are no regions to compare with.
std::vector<AddressRange> rangesOutsideRegions(const CodeImage& image,
                                               const std::vector<ChipRegion>& regions);

// The warning for the log: the first few ranges outside (with their number
// and byte count when there are more) and the chip's regions, e.g.
// "警告: 有数据不在芯片存储区内: 0x10000-0x3FFFFF (4128768字节); 芯片存储区:
// 0x0-0xFFFF". Without colour prefix.
std::string outsideRegionsText(const std::vector<AddressRange>& outside,
                               const std::vector<ChipRegion>& regions);

}  // namespace bx::codedata
