/*
 * Looks up a chip model in bxchip.cps and copies its series id, type id and regions into a
 * ChipContext for image composing. loadChipContext names the database's data path when the read
 * fails or the model is unknown.
 */
#include "cli/image_chip.h"

#include "chipdb/chip_database.h"
#include "platform/paths.h"

namespace bx::cli {

bool loadChipContext(const std::string& model, codedata::ChipContext* chip, std::string* problem) {
    chipdb::ChipList list;
    if (chipdb::loadChipDatabase("bxchip.cps", false, &list) != chipdb::ChipDbOk) {
        *problem = "cannot read the chip database " + dataPath("bxchip.cps");
        return false;
    }
    const chipdb::ChipRecord* record = chipdb::findChipByModel(list, model);
    if (!record) {
        *problem = "no chip model " + model + " in " + dataPath("bxchip.cps");
        return false;
    }
    *chip = chipContextOfRecord(*record);
    return true;
}

codedata::ChipContext chipContextOfRecord(const chipdb::ChipRecord& record) {
    codedata::ChipContext chip;
    chip.seriesId = record.seriesId;
    chip.typeId = record.typeId;
    // Regions keep the record's index order, each stored as its type, start and end.
    for (int k = 0; k < chipdb::chipRegionCount(record); ++k) {
        const chipdb::ChipRegion region = chipdb::chipRegion(record, k);
        chip.regions.push_back({region.type, region.start, region.end});
    }
    return chip;
}

}  // namespace bx::cli
