/*
 * Composes a CRLF-separated text description of a chip record: series, optional subseries, model,
 * one line per region with its hex range and size, geometry lines chosen by the family traits, and
 * the record's note. The region lines use every region of the record, without the omission rules
 * applied to the parameter block.
 */
#include <cstdio>

#include "plugins/common/family_page.h"

namespace bx::plugin {

namespace {

// Formats into a 96-byte buffer. Output longer than 95 characters is cut to what snprintf stored,
// and a negative result appends nothing.
void appendf(std::string& out, const char* format, auto... args) {
    char buf[96];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    if (n > 0) out.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

// EEPROM regions get their own label only when the family sets eepromLabel; otherwise they share
// the label of unknown types.
const char* regionLabel(const FamilyTraits& t, uint8_t type) {
    switch (type) {
        case chipdb::RegionCodeFlash:
            return "ROOM:";
        case chipdb::RegionDataFlash:
            return "DATAFLASH:";
        case chipdb::RegionEeprom:
            if (t.eepromLabel) return "EEPROM:";
            break;
        default:
            break;
    }
    return "UNKNOW:";
}

}  // namespace

std::string composeSummary(const FamilyTraits& t, const chipdb::ChipRecord& r) {
    std::string s;
    s += "SERIES:";
    s += r.seriesName;
    s += "\r\n";
    if (r.subseriesName) {
        s += "SUBSERIES:";
        s += r.subseriesName;
        s += "\r\n";
    }
    s += "MODULE:";
    s += r.modelName;
    s += "\r\n";
    for (int k = 0; k < chipdb::chipRegionCount(r); ++k) {
        const chipdb::ChipRegion region = chipdb::chipRegion(r, k);
        s += regionLabel(t, region.type);
        // Size from the inclusive range. Example: start 0x4000 and end 0x7FFF give 16384 / 1024 =
        // 16, printed as "4000 - 7FFF(16kb)"; %0.0f rounds partial kilobytes.
        const double kb = (double(region.end) - double(region.start) + 1) / 1024;
        appendf(s, "%X - %X(%0.0fkb)\r\n", region.start, region.end, kb);
    }
    const chipdb::ChipGeometry g = chipdb::chipGeometry(r);
    switch (t.summaryGeometry) {
        case SummaryGeometry::Blocks:
            appendf(s, "BLOCKCOUNT:%u\r\nBLOCKSIZE:%u\r\n", unsigned(g.blockCount), g.blockSize);
            break;
        case SummaryGeometry::Sectors:
            appendf(s, "SECTOR COUNT:%u\r\n", g.sectorCount);
            appendf(s, "SECTOR SIZE:%u\r\n", g.sectorSize);
            appendf(s, "EEP SECTOR COUNT:%u\r\n", g.eeSectorCount);
            appendf(s, "EEP SECTOR SIZE:%u\r\n", g.eeSectorSize);
            break;
        case SummaryGeometry::None:
            break;
    }
    // The note is appended as stored, after the last CRLF, with no line end added.
    if (r.note) s += r.note;
    return s;
}

}  // namespace bx::plugin
