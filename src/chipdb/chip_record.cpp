/*
 * Packs a chip's texts, region list and geometry into a record's own byte area, and unpacks them
 * again. makeChipRecord checks a ChipFields value against the text rules and size limits, writes
 * it with formatChipFields and reads it back with readChipFields. It packs the area only when the
 * value read back equals its input. chipFields and its helpers decode an area into plain values,
 * and cloneChipRecord copies by decoding and rebuilding, so each copy's pointers refer into its
 * own area.
 */
#include "chipdb/chip_record.h"

#include <cstring>

#include "chipdb/chip_text.h"

namespace bx::chipdb {

namespace {

void putBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void putBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint16_t getBe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t getBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

size_t legacySize(const std::string& s) {
    return legacyTextSize(s.data(), s.size());
}

// Only the geometry values the family carries; the others zero.
ChipGeometry normalGeometry(const ChipGeometry& g, GeometryKind kind) {
    // Zeroing the rest matters: readGeometry also leaves every value outside the family's kind at
    // zero, so a stray value here would make the read-back comparison in makeChipRecord fail.
    ChipGeometry n;
    switch (kind) {
        case GeometryKind::Blocks:
            n.blockCount = g.blockCount;
            n.blockSize = g.blockSize;
            break;
        case GeometryKind::FlashBlocks:
            n.flashStartBlock = g.flashStartBlock;
            n.flashBlockCount = g.flashBlockCount;
            n.dataFlashStartBlock = g.dataFlashStartBlock;
            n.dataFlashBlockCount = g.dataFlashBlockCount;
            break;
        case GeometryKind::Sectors:
            n.sectorCount = g.sectorCount;
            n.sectorSize = g.sectorSize;
            n.eeSectorCount = g.eeSectorCount;
            n.eeSectorSize = g.eeSectorSize;
            break;
        case GeometryKind::None:
            break;
    }
    return n;
}

// Returns the first broken rule as a message, or null when every rule holds. Each rule keeps the
// written form readable: series and subseries names end at '<', the model name at a line break,
// the note at ')' and the record at ']'.
const char* textProblem(const ChipFields& f) {
    auto has = [](const std::string& s, const char* chars) {
        // The count strlen(chars) + 1 puts the terminating NUL in the set, so a text holding a NUL
        // byte is refused as well.
        return s.find_first_of(chars, 0, std::strlen(chars) + 1) != std::string::npos;
    };
    if (f.seriesName.empty()) return "empty series name";
    if (f.modelName.empty()) return "empty model name";
    if (has(f.seriesName, "<]")) return "series name holds '<' or ']'";
    if (has(f.subseriesName, "<]")) return "subseries name holds '<' or ']'";
    if (has(f.modelName, "\r\n]")) return "model name holds a line break or ']'";
    if (has(f.note, ")]")) return "note holds ')' or ']'";
    // A line starting with '[' would be taken for the next record. The model name needs no check
    // here, since line breaks are already refused in it.
    for (const std::string* text : {&f.seriesName, &f.subseriesName, &f.note})
        if (text->find("\n[") != std::string::npos || text->find("\r[") != std::string::npos)
            return "a text holds a line starting with '['";
    if (f.regions.size() > kChipRegionMax) return "more than 9 regions";
    for (const ChipRegion& r : f.regions) {
        // The type is written as the character '0' + type.
        const int c = static_cast<uint8_t>('0' + r.type);
        // Types 0 to 9 give the digits. Type 76 gives '|' and type 79 gives DEL, and both are
        // refused. Types of 208 or more wrap past 0xFF to a control byte.
        if (c < 0x21 || c > 0x7E || c == '|' || c == '}' || c == ']' || c == '[')
            return "region type has no character of its own";
    }
    if (f.subseriesName.empty() && f.typeId != f.seriesId)
        return "type id differs from the series id without a subseries";
    // readSubseries rebuilds typeId as the written number OR seriesId, so only a typeId holding
    // every seriesId bit reads back equal, e.g. seriesId 0x40 with typeId 0x43.
    if ((f.typeId | f.seriesId) != f.typeId) return "type id lacks the bits of the series id";
    return nullptr;
}

}  // namespace

// Example: seriesId 0x45 is family 0x40 (Blocks), 0xA3 is 0xA0 (FlashBlocks) and 0xC7 is 0xC0
// (Sectors). 0x1A5 is family 0x1A0, which matches no case and gives None.
GeometryKind geometryKind(uint16_t seriesId) {
    const uint16_t family = chipFamily(seriesId);
    if (family < 0xA0) return GeometryKind::Blocks;
    if (family == 0xA0) return GeometryKind::FlashBlocks;
    if (family == 0xC0) return GeometryKind::Sectors;
    return GeometryKind::None;
}

size_t geometrySize(GeometryKind kind) {
    switch (kind) {
        case GeometryKind::Blocks:
            return 6;
        case GeometryKind::FlashBlocks:
            return 4;
        case GeometryKind::Sectors:
            return 16;
        case GeometryKind::None:
            break;
    }
    return 0;
}

// Continuation bytes 0x80 to 0xBF add nothing and each lead byte adds 2. So the two-byte sequence
// C3 A9 counts 2, and a three-byte character also counts 2.
size_t legacyTextSize(const char* utf8, size_t length) {
    size_t size = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80)
            size += 1;
        else if (c >= 0xC0)
            size += 2;  // lead byte of a multi-byte character
    }
    return size;
}

int chipRegionCount(const ChipRecord& r) {
    return r.regions ? r.regions[0] : 0;
}

// k must be below chipRegionCount(r); region k starts 1 + 9k bytes into the list.
ChipRegion chipRegion(const ChipRecord& r, int k) {
    const uint8_t* p = r.regions + 1 + 9 * k;
    return {p[0], getBe32(p + 1), getBe32(p + 5)};
}

bool chipHasRegionType(const ChipRecord& r, uint8_t type) {
    for (int k = 0; k < chipRegionCount(r); ++k)
        if (r.regions[1 + 9 * k] == type) return true;
    return false;
}

ChipGeometry chipGeometry(const ChipRecord& r) {
    ChipGeometry g;
    const uint8_t* p = r.geometry;
    switch (geometryKind(r.seriesId)) {
        case GeometryKind::Blocks:
            g.blockCount = getBe16(p);
            g.blockSize = getBe32(p + 2);
            break;
        case GeometryKind::FlashBlocks:
            g.flashStartBlock = p[0];
            g.flashBlockCount = p[1];
            g.dataFlashStartBlock = p[2];
            g.dataFlashBlockCount = p[3];
            break;
        case GeometryKind::Sectors: {
            uint32_t w[4];
            // memcpy is used because the geometry follows the texts and may start at any byte
            // offset.
            std::memcpy(w, p, sizeof w);
            g.sectorCount = w[0];
            g.sectorSize = w[1];
            g.eeSectorCount = w[2];
            g.eeSectorSize = w[3];
            break;
        }
        case GeometryKind::None:
            break;
    }
    return g;
}

ChipFields chipFields(const ChipRecord& r) {
    ChipFields f;
    f.seriesName = r.seriesName;
    if (r.subseriesName) f.subseriesName = r.subseriesName;
    f.modelName = r.modelName;
    if (r.note) f.note = r.note;
    f.seriesId = r.seriesId;
    f.typeId = r.typeId;
    f.portDef = r.portDef;
    for (int k = 0; k < chipRegionCount(r); ++k) f.regions.push_back(chipRegion(r, k));
    f.geometry = chipGeometry(r);
    return f;
}

std::unique_ptr<ChipRecord> makeChipRecord(const ChipFields& in, std::string* reason) {
    auto fail = [&](std::string why) -> std::unique_ptr<ChipRecord> {
        if (reason) *reason = std::move(why);
        return nullptr;
    };
    if (const char* problem = textProblem(in)) return fail(problem);

    ChipFields f = in;
    const GeometryKind kind = geometryKind(f.seriesId);
    f.geometry = normalGeometry(in.geometry, kind);

    const size_t n = f.regions.size();
    // legacy counts the area the way the database file sizes texts. bytes counts in-memory bytes
    // with a terminator for every text, even an empty one, so it bounds what the packing below
    // writes. Example: two regions, series 'ABC', model 'X1', no subseries or note, in a Blocks
    // family: legacy = 19 + 4 + 3 + 6 = 32.
    const size_t legacy = 1 + 9 * n + legacySize(f.seriesName) + 1 +
                          (f.subseriesName.empty() ? 0 : legacySize(f.subseriesName) + 1) +
                          legacySize(f.modelName) + 1 +
                          (f.note.empty() ? 0 : legacySize(f.note) + 1) + geometrySize(kind);
    const size_t bytes = 1 + 9 * n + f.seriesName.size() + 1 + f.subseriesName.size() + 1 +
                         f.modelName.size() + 1 + f.note.size() + 1 + geometrySize(kind);
    if (legacy > kChipVariableAreaMax || bytes > kChipAreaBytes)
        return fail("record data of " + std::to_string(legacy) + " bytes exceeds 980");

    // The record must survive a save and a reload unchanged.
    std::string text;
    formatChipFields(f, text);
    // ']' is refused in every text, so the last one closes the record. The checked size counts
    // from '[' up to it, and the reader gets only the body between the two.
    const size_t close = text.rfind(']');
    if (legacyTextSize(text.data(), close) > kChipRecordTextMax)
        return fail("written form longer than 1023 characters");
    ChipFields back;
    std::string why;
    // The reader finds each keyword by its first occurrence anywhere in the body, so a text
    // holding, e.g., 'NOTE:(' would be read in place of the real field. Comparing the whole value
    // catches this and any other loss.
    if (!readChipFields(std::string_view(text).substr(1, close - 1), &back, &why) || f != back)
        return fail("would not read back unchanged (a keyword inside a text?)");

    // Packing order is the count byte, the regions, the texts with their terminators, then the
    // geometry. Each header pointer is set to where its part begins.
    auto rec = std::make_unique<ChipRecord>();
    uint8_t* p = rec->area;
    rec->regions = p;
    *p++ = static_cast<uint8_t>(n);
    for (const ChipRegion& r : f.regions) {
        *p = r.type;
        putBe32(p + 1, r.start);
        putBe32(p + 5, r.end);
        p += 9;
    }
    auto putText = [&p](const std::string& s) {
        const char* at = reinterpret_cast<const char*>(p);
        std::memcpy(p, s.c_str(), s.size() + 1);
        p += s.size() + 1;
        return at;
    };
    rec->seriesName = putText(f.seriesName);
    rec->subseriesName = f.subseriesName.empty() ? nullptr : putText(f.subseriesName);
    rec->modelName = putText(f.modelName);
    rec->note = f.note.empty() ? nullptr : putText(f.note);
    rec->geometry = p;
    const ChipGeometry& g = f.geometry;
    switch (kind) {
        case GeometryKind::Blocks:
            putBe16(p, g.blockCount);
            putBe32(p + 2, g.blockSize);
            break;
        case GeometryKind::FlashBlocks:
            p[0] = g.flashStartBlock;
            p[1] = g.flashBlockCount;
            p[2] = g.dataFlashStartBlock;
            p[3] = g.dataFlashBlockCount;
            break;
        case GeometryKind::Sectors: {
            const uint32_t w[4] = {g.sectorCount, g.sectorSize, g.eeSectorCount, g.eeSectorSize};
            std::memcpy(p, w, sizeof w);
            break;
        }
        case GeometryKind::None:
            break;
    }
    rec->portDef = f.portDef;
    rec->seriesId = f.seriesId;
    rec->typeId = f.typeId;
    return rec;
}

// Rebuilding leaves the list links null. treeItem is copied by hand because ChipFields has no
// place for it. Returns null when the rebuild fails.
std::unique_ptr<ChipRecord> cloneChipRecord(const ChipRecord& r) {
    auto copy = makeChipRecord(chipFields(r));
    if (copy) copy->treeItem = r.treeItem;
    return copy;
}

}  // namespace bx::chipdb
