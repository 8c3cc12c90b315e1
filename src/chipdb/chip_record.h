// One chip model of the database. The memory layout of ChipRecord is a
// contract: the family plug-ins receive a record by pointer and read it field
// by field, the region list and the geometry byte by byte. The texts, the
// region list and the geometry live in the record's own variable area, and
// every pointer of the header points into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace bx::chipdb {

constexpr int kChipRegionMax = 9;
// Limits of the database file, counted the way the file stores text (one
// byte per ASCII character, two for every other character), so a record fits
// the same whether the file is GBK or UTF-8.
constexpr size_t kChipVariableAreaMax = 980;  // region list + texts with terminators + geometry
constexpr size_t kChipRecordTextMax = 1023;   // from "[" up to (not counting) "]"
// In memory the texts are UTF-8: at most two bytes per counted byte.
constexpr size_t kChipAreaBytes = 2 * kChipVariableAreaMax;

// Region types.
enum : uint8_t { RegionCodeFlash = 0, RegionDataFlash = 1, RegionEeprom = 3 };

struct ChipRecord {
    ChipRecord* next = nullptr;  // list order; maintained by ChipList
    ChipRecord* prev = nullptr;
    const char* seriesName = nullptr;
    const char* subseriesName = nullptr;  // null: no subseries
    const char* modelName = nullptr;
    const char* note = nullptr;         // null: no note
    const uint8_t* regions = nullptr;   // count byte, then 9 bytes per region
    const uint8_t* geometry = nullptr;  // just past the last text's terminator
    uint8_t reserved = 0;
    uint8_t portDef = 0;
    uint16_t seriesId = 0;
    uint16_t typeId = 0;    // subseries number | seriesId
    uint32_t treeItem = 0;  // written by the configuration dialog
    uint8_t area[kChipAreaBytes] = {};

    ChipRecord() = default;
    // The pointers refer to the record's own area: copy with cloneChipRecord.
    ChipRecord(const ChipRecord&) = delete;
    ChipRecord& operator=(const ChipRecord&) = delete;
};

static_assert(std::is_standard_layout_v<ChipRecord>);
static_assert(offsetof(ChipRecord, reserved) == 8 * sizeof(void*));
static_assert(offsetof(ChipRecord, portDef) == offsetof(ChipRecord, reserved) + 1);
static_assert(offsetof(ChipRecord, seriesId) == offsetof(ChipRecord, reserved) + 2);
static_assert(offsetof(ChipRecord, typeId) == offsetof(ChipRecord, reserved) + 4);

// Chip family: seriesId & 0xFFE0; the low five bits of typeId number the subseries.
constexpr uint16_t chipFamily(uint16_t id) {
    return id & 0xFFE0;
}

// Which geometry a family carries.
enum class GeometryKind : uint8_t {
    Blocks,       // families below 0xA0: block count u16 BE, block size u32 BE
    FlashBlocks,  // 0xA0: four bytes
    Sectors,      // 0xC0: four u32 in host byte order
    None,         // every other family
};
GeometryKind geometryKind(uint16_t seriesId);
size_t geometrySize(GeometryKind kind);

struct ChipRegion {
    uint8_t type = RegionCodeFlash;
    uint32_t start = 0;
    uint32_t end = 0;  // inclusive
    bool operator==(const ChipRegion&) const = default;
};

// All geometry values; only the ones of the record's GeometryKind are used.
struct ChipGeometry {
    uint16_t blockCount = 0;
    uint32_t blockSize = 0;
    uint8_t flashStartBlock = 0, flashBlockCount = 0;
    uint8_t dataFlashStartBlock = 0, dataFlashBlockCount = 0;
    uint32_t sectorCount = 0, sectorSize = 0, eeSectorCount = 0, eeSectorSize = 0;
    bool operator==(const ChipGeometry&) const = default;
};

// A record's contents as plain values (texts UTF-8; empty subseries or note: none).
struct ChipFields {
    std::string seriesName;
    std::string subseriesName;
    std::string modelName;
    std::string note;
    uint16_t seriesId = 0;
    uint16_t typeId = 0;
    uint8_t portDef = 0;
    std::vector<ChipRegion> regions;
    ChipGeometry geometry;
    bool operator==(const ChipFields&) const = default;
};

// Reading a record's region list and geometry.
int chipRegionCount(const ChipRecord& r);
ChipRegion chipRegion(const ChipRecord& r, int k);
bool chipHasRegionType(const ChipRecord& r, uint8_t type);
ChipGeometry chipGeometry(const ChipRecord& r);
ChipFields chipFields(const ChipRecord& r);

// Builds a record. Null when a limit is broken; *reason (when given) says
// which: empty series or model name, a model name with a line break, a note
// with ")", "]" in any text, a line starting with "[" in any text (the
// file would take it for the next record), more than nine regions, a region
// type whose character ('0' + type) is no printable ASCII or is one of
// "|}[]", a variable area above 980 bytes, or a written form above 1023
// characters. Every record built reads back from its written form unchanged.
std::unique_ptr<ChipRecord> makeChipRecord(const ChipFields& fields, std::string* reason = nullptr);
std::unique_ptr<ChipRecord> cloneChipRecord(const ChipRecord& r);

// Size of a UTF-8 text as the database file counts it (ASCII 1, others 2).
size_t legacyTextSize(const char* utf8, size_t length);

}  // namespace bx::chipdb
