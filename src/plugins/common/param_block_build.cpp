/*
 * Builds the binary parameter block for a chip record, driven by the family's traits and the
 * page's saved bytes. It reads the record's regions and drops those the traits omit. Then it cuts
 * code regions to the page's chosen block or sector range. The result is a zero-filled
 * little-endian block: a u32 body length, the options area with a few fields forced from the
 * traits, the chip area (header, per-layout geometry and security bytes, region count and one
 * kRegionBytes entry per region), and an optional loader-name area. narrow may rewrite the page's
 * range indices.
 */
#include <algorithm>
#include <cstring>

#include "chipdb/chip_list.h"
#include "plugins/common/family_page.h"

namespace bx::plugin {

namespace {

using chipdb::ChipRegion;

// True when the region is left out of the block. A data operation keeps every region; otherwise
// the traits' rule decides. Example: LastOfSeveral with 3 regions drops only index 2, and with a
// single region drops nothing.
bool omitted(const FamilyTraits& t, bool dataOp, const ChipRegion& r, int k, int total) {
    if (dataOp) return false;
    switch (t.omit) {
        case RegionOmit::LastOfSeveral:
            return total > 1 && k == total - 1;
        case RegionOmit::AllDataFlash:
            return r.type == chipdb::RegionDataFlash;
        case RegionOmit::AllEeprom:
            return r.type == chipdb::RegionEeprom;
        case RegionOmit::None:
            break;
    }
    return false;
}

// Cuts the regions to the chosen block/sector range; a range that was never
// set or is not inside 0 .. count-1 becomes the full range first.
void narrow(FamilyPage& p, std::vector<ChipRegion>& regions, uint32_t count, uint32_t size) {
    const FamilyTraits& t = *p.traits;
    // A family with no range kind or no narrowing leaves both the regions and the page's indices
    // untouched.
    if (t.range == RangeKind::None || t.narrowing == Narrowing::None) return;
    // An unset or out-of-range choice is stored back as the full range. Example: count 8 with
    // endIndex 9 becomes 0..7. With count 0 the page ends up with 0..-1.
    if (!p.rangeSet || p.startIndex < 0 || p.endIndex < p.startIndex ||
        static_cast<uint32_t>(p.endIndex) >= count) {
        p.startIndex = 0;
        p.endIndex = static_cast<int>(count) - 1;
    }
    if (count == 0) return;  // no geometry to cut by
    // Offsets relative to each cut region's start. Example: size 0x400, start 2, end 4 give first
    // 0x800 and past 0x1400, so a region starting at 0 becomes 0x800..0x13FF.
    const uint32_t first = size * static_cast<uint32_t>(p.startIndex);
    const uint32_t past = size * (static_cast<uint32_t>(p.endIndex) + 1);
    for (size_t k = 0; k < regions.size(); ++k) {
        ChipRegion& r = regions[k];
        // FirstRegion cuts only the first kept region; any other narrowing cuts every code-flash
        // region.
        const bool cut =
            t.narrowing == Narrowing::FirstRegion ? k == 0 : r.type == chipdb::RegionCodeFlash;
        if (!cut) continue;
        const uint32_t base = r.start;
        r.start = base + first;
        r.end = base + past - 1;
    }
}

}  // namespace

// Returns the whole block, length prefix included. It reads the page's options and chip bytes and
// may reset the page's range through narrow.
std::vector<uint8_t> buildParamBlock(FamilyPage& p, const chipdb::ChipRecord& record) {
    const FamilyTraits& t = *p.traits;
    const chipdb::ChipGeometry g = chipdb::chipGeometry(record);
    // The R8c28 layout has its own header length. The region count and entries always start at
    // offset header within the chip area.
    const size_t header =
        t.layout == ChipLayout::R8c28 ? param::kChipHeaderR8c : param::kChipHeader;

    std::vector<ChipRegion> regions;
    // Filtering runs in record order, so k is the record index that LastOfSeveral compares with
    // the total.
    const int total = chipdb::chipRegionCount(record);
    for (int k = 0; k < total; ++k) {
        const ChipRegion r = chipdb::chipRegion(record, k);
        if (!omitted(t, p.dataOp, r, k, total)) regions.push_back(r);
    }
    // The range kind picks which geometry pair, blocks or sectors, the regions are cut by.
    if (t.range == RangeKind::Blocks)
        narrow(p, regions, g.blockCount, g.blockSize);
    else if (t.range == RangeKind::Sectors)
        narrow(p, regions, g.sectorCount, g.sectorSize);

    const size_t n = regions.size();
    // chipLength counts the header, the u32 region count and the entries; with 2 regions it is
    // header + 4 + 2 * kRegionBytes. The block is 4 bytes longer than the body, so its length is
    // the first u32 plus 4.
    const size_t chipLength = header + 4 + param::kRegionBytes * n;
    const size_t bodyLength =
        param::kOptionsLength + chipLength + (t.loaderFile ? param::kLoaderArea : 0);
    // The zero fill is what unwritten fields and the loader area's padding hold.
    std::vector<uint8_t> block(4 + bodyLength, 0);
    param::putLe32(block.data(), static_cast<uint32_t>(bodyLength));

    uint8_t* o = block.data() + param::kOptionsAt;
    // The page's stored options go in first; the length and forced fields below then overwrite
    // their slots.
    std::copy(p.options.begin(), p.options.end(), o);
    param::putLe16(o + param::OptLength, param::kOptionsLength);
    param::putLe32(o + param::OptCountLimit, 0xFFFFFFFF);
    // With a baud list the page's chosen baud stays; without one the family's fixed baud is
    // written.
    if (t.bauds.empty()) param::putLe32(o + param::OptBaud, t.fixedBaud);
    if (!t.autoProgram) param::putLe32(o + param::OptAutoProgram, 0xFFFFFFFF);

    uint8_t* c = block.data() + param::kChipAt;
    param::putLe16(c + param::ChipLength, static_cast<uint16_t>(chipLength));
    param::putLe16(c + param::ChipTypeId, record.typeId);
    const std::string_view name = chipdb::storedModelName(record.modelName);
    std::memcpy(c + param::ChipModelName, name.data(), name.size());
    // The chip area records where its own region count sits.
    param::putLe16(c + param::ChipCountOffset, static_cast<uint16_t>(header));
    param::putLe16(c + param::ChipRegionCount, static_cast<uint16_t>(n));
    // The layout decides which geometry fields follow; R8c28 writes none.
    switch (t.layout) {
        case ChipLayout::Blocks36:
            param::putLe16(c + param::ChipBlockCount, g.blockCount);
            param::putLe16(c + param::ChipBlockSize, static_cast<uint16_t>(g.blockSize));
            // Security bytes are copied from the page's chip bytes only for families with
            // security, and the boot-forbid byte only for WithBoot.
            if (t.security != Security::None) {
                for (size_t at : {param::ChipSecurity, param::ChipForbidProgram,
                                  param::ChipForbidBlockErase, param::ChipForbidChipErase})
                    c[at] = p.chip[at];
                if (t.security == Security::WithBoot)
                    c[param::ChipForbidBoot] = p.chip[param::ChipForbidBoot];
            }
            break;
        case ChipLayout::R8c28:
            break;
        case ChipLayout::Sectors36:
            // Sector and EEPROM-sector geometry go into four consecutive u16 fields.
            param::putLe16(c + 24, static_cast<uint16_t>(g.sectorCount));
            param::putLe16(c + 26, static_cast<uint16_t>(g.sectorSize));
            param::putLe16(c + 28, static_cast<uint16_t>(g.eeSectorCount));
            param::putLe16(c + 30, static_cast<uint16_t>(g.eeSectorSize));
            break;
    }
    // A negative offset means the family has no data flag. The flag is copied from the page, then
    // zeroed when the family asks and no data-flash region survived filtering.
    if (t.dataFlagOffset >= 0) {
        const auto at = static_cast<size_t>(t.dataFlagOffset);
        c[at] = p.chip[at];
        if (t.clearDataFlagWithoutRegion &&
            std::none_of(regions.begin(), regions.end(),
                         [](const ChipRegion& r) { return r.type == chipdb::RegionDataFlash; }))
            c[at] = 0;
    }
    // Each entry holds type, start and inclusive end as u32 values.
    param::putLe32(c + header, static_cast<uint32_t>(n));
    uint8_t* at = c + header + 4;
    for (const ChipRegion& r : regions) {
        param::putLe32(at, r.type);
        param::putLe32(at + 4, r.start);
        param::putLe32(at + 8, r.end);
        at += param::kRegionBytes;
    }
    // At most kLoaderArea - 1 bytes are copied, so the last byte of the area keeps its zero as
    // terminator.
    if (t.loaderFile)
        std::strncpy(reinterpret_cast<char*>(at), t.loaderFile, param::kLoaderArea - 1);
    return block;
}

}  // namespace bx::plugin
