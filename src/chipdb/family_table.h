// The family table: one entry per "SERIES_NAME" line of bx.ini, in file
// order. It names the plug-in of each chip family and subseries, orders the
// chip database and feeds the add-model dialog's combo boxes.
//
// Entry syntax (searched only after the first "START" of the file):
//   SERIES_NAME("Quenby.dll", 67, "R5F100", "RL78", "G13", 0)
// a quoted plug-in file name; after the next comma a decimal type id up to
// the following comma; three quoted texts (import key, series name,
// subseries name, the last may be ""); after the next comma a decimal port
// definition up to ")". Characters between the items are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bx::chipdb {

struct FamilyEntry {
    std::string pluginFile;     // relative to the program directory; empty: no plug-in
    uint16_t typeId = 0;        // series id in the bits above the low five, subseries below
    std::string importKey;      // searched for in an imported parameter file's device name
    std::string seriesName;     // UTF-8
    std::string subseriesName;  // UTF-8, empty when the family has no subseries here
    uint8_t defaultPortDef = 0;

    uint16_t family() const { return typeId & 0xFFE0; }
    bool operator==(const FamilyEntry&) const = default;
};

struct FamilyTable {
    std::vector<FamilyEntry> entries;  // file order
    bool operator==(const FamilyTable&) const = default;
};

// Result codes of parseFamilyTable.
enum FamilyTableStatus : int {
    FamilyTableOk = 0,
    FamilyTableNoStart = 1,   // no "START" marker
    FamilyTableNoEntry = 2,   // no "SERIES_NAME" after the marker
    FamilyTableBadEntry = 3,  // an entry is incomplete or a number is out of range
};

struct FamilyTableError {
    int line = 0;        // 1-based line of the offending "SERIES_NAME" (0 when none)
    std::string reason;  // UTF-8, for the operator or the log
};

// Parses the family table from the text of bx.ini (UTF-8). On any failure the
// whole table is discarded: `out` is left empty, and `error` (when given)
// says which entry and why. A type id must fit 16 bits and a port definition
// 0..255; each number field holds at most 63 characters and at least one digit.
int parseFamilyTable(std::string_view iniText, FamilyTable* out, FamilyTableError* error = nullptr);

// Reads the family table from the settings file at `path` (UTF-8 when it is
// valid UTF-8, else GBK). On failure `out` is empty and `why` (when given)
// names the file and, for a bad entry, its line.
bool readFamilyTableFile(const std::string& path, FamilyTable* out, std::string* why = nullptr);

// The first entry with this type id, or null.
const FamilyEntry* findFamilyEntry(const FamilyTable& table, uint16_t typeId);

}  // namespace bx::chipdb
