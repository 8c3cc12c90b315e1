/*
 * Reads the chip section of a parameter block into a ChipContext. findParamSections locates the
 * section. A u16 at a fixed offset says where the u32 region count stands, and 12-byte region
 * records follow that count.
 */
#include "codedata/chip_section.h"

#include "codedata/download_project.h"

namespace bx::codedata {

namespace {

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool chipContextFromParamBlock(uint16_t seriesId, std::span<const uint8_t> paramBlock,
                               ChipContext* out) {
    ParamSections sections;
    if (findParamSections(paramBlock, &sections) != ProjectOk) return false;
    const std::span<const uint8_t> chip =
        paramBlock.subspan(sections.chipOffset, sections.chipLength);

    const size_t countAt = le16(&chip[kChipSectionCountOffset]);
    // The count must stand after its own pointer field and fit whole inside the section.
    if (countAt < kChipSectionCountOffset + 2 || countAt + 4 > chip.size()) return false;
    const uint64_t count = le32(&chip[countAt]);
    const size_t listAt = countAt + 4;
    // Dividing avoids overflow in count × 12: with 40 bytes after the count, at most 3 regions are
    // accepted.
    if (count > (chip.size() - listAt) / kChipSectionRegionBytes) return false;

    ChipContext context;
    context.seriesId = seriesId;
    context.typeId = le16(&chip[kChipSectionTypeId]);
    context.regions.reserve(size_t(count));
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* entry = &chip[listAt + k * kChipSectionRegionBytes];
        context.regions.push_back({le32(entry), le32(entry + 4), le32(entry + 8)});
    }
    *out = std::move(context);
    return true;
}

}  // namespace bx::codedata
