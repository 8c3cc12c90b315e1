// The chip facts `braxo-cli image --chip MODEL` takes from the chip database.
#pragma once

#include <string>

#include "chipdb/chip_record.h"
#include "codedata/compose_image.h"

namespace bx::cli {

// The chip facts of one record: series id, type id and every region.
codedata::ChipContext chipContextOfRecord(const chipdb::ChipRecord& record);

// Loads bxchip.cps from the data directory and fills *chip from the record
// of that model: series id, type id and every region. False with *problem
// set when the database cannot be read or holds no such model.
bool loadChipContext(const std::string& model, codedata::ChipContext* chip, std::string* problem);

}  // namespace bx::cli
