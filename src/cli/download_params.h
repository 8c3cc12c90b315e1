// The parameter block of a command-line download: from a bx.dats file named
// with --params, else from the data directory's bx.dats when its block is
// for the chosen model, else the family plug-in's defaults for the model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chipdb/chip_record.h"

namespace bx::cli {

struct ParamChoice {
    std::vector<uint8_t> block;
    std::string origin;  // where it came from, for the log
};

// Whether a parameter block's chip section names this record (type id and
// the model name as blocks store it).
bool blockIsForChip(const std::vector<uint8_t>& block, const chipdb::ChipRecord& record);

// The model name stored in a block's chip section ("" when it has none).
std::string blockModelName(const std::vector<uint8_t>& block);

// paramsFile: the --params path, empty when not given. False with *problem
// (naming the file) when the given file cannot be used, or when no plug-in
// can build a block for the model.
bool chooseParamBlock(const chipdb::ChipRecord& record, const std::string& paramsFile,
                      ParamChoice* out, std::string* problem);

}  // namespace bx::cli
