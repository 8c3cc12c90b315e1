// What sets one family plug-in apart from the others: a table of plain
// values the common page code reads. Each plug-in library defines one.
#pragma once

#include <cstdint>
#include <span>

#include "ui/dialog.h"

namespace bx::plugin {

// Control ids of the family pages.
enum : int {
    IdForbidBlockErase = 1051,
    IdForbidChipErase = 1052,
    IdForbidBoot = 1053,
    IdForbidProgram = 1054,
    IdSecurity = 1055,
    IdVoltage = 1056,
    IdEndAction = 1057,
    IdDataOp = 1058,  // "操作DATAFLASH" / "操作EEPROM"
    IdBaud = 1059,
    IdAutoProgram = 1060,
    IdStartBlock = 1061,
    IdEndBlock = 1062,
    IdKeyEdit = 2000,  // HCS12 "加密" value, shown only
};

enum class RangeKind : uint8_t { None, Blocks, Sectors };
enum class Security : uint8_t { None, WithoutBoot, WithBoot };
enum class ChipLayout : uint8_t { Blocks36, R8c28, Sectors36 };
// Regions left out of the block while the data check box is off.
enum class RegionOmit : uint8_t { None, LastOfSeveral, AllDataFlash, AllEeprom };
// Regions cut to the chosen block/sector range.
enum class Narrowing : uint8_t { None, FirstRegion, CodeRegions };
enum class SummaryGeometry : uint8_t { None, Blocks, Sectors };

struct FamilyTraits {
    const char* name;
    bool (*belongs)(uint16_t id);  // on a record's seriesId or a block's chip type id
    const ui::DialogTemplate* page;
    std::span<const uint32_t> bauds;  // items of the baud combo; empty: no combo
    uint32_t fixedBaud;               // options offset 8 when there is no combo
    bool autoProgram;  // check 1060 → options byte 16; without it options 16 is u32 0xFFFFFFFF
    RangeKind range;
    Security security;
    int dataFlagOffset;               // chip offset check 1058 writes; -1: no check box
    bool dataCheckNeedsDataRegion;    // 1058 enabled only for chips with a data-flash region
    bool clearDataFlagWithoutRegion;  // no data-flash region in the block: flag cleared
    ChipLayout layout;
    RegionOmit omit;
    Narrowing narrowing;
    SummaryGeometry summaryGeometry;
    bool eepromLabel;        // summary labels type-3 regions "EEPROM:" (else "UNKNOW:")
    const char* loaderFile;  // third block area; null: none
};

}  // namespace bx::plugin
