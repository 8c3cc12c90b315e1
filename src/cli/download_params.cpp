/*
 * Picks the parameter block for a command-line download and records where it came from.
 * chooseParamBlock tries three sources in order. First comes the --params file, which is an error
 * when it is unusable or made for another model. Next comes the data directory's bx.dats, which is
 * skipped without error in the same cases. Last come the family plug-in's defaults, built through
 * a HeadlessBackend. readDatsBlock turns each sealed-file or decode failure into a short reason,
 * and blockIsForChip compares the block's chip section with the record.
 */
#include "cli/download_params.h"

#include <cstring>

#include "chipdb/chip_list.h"
#include "chipdb/family_table.h"
#include "chipdb/plugin_defaults.h"
#include "codedata/dats_record.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "plugins/common/param_block.h"
#include "seal/sealed_file.h"
#include "ui/headless/headless_backend.h"

namespace bx::cli {

namespace {

// The block of a bx.dats file; false with *why when there is none to use.
bool readDatsBlock(const std::string& path, std::vector<uint8_t>* block, std::string* why) {
    std::vector<uint8_t> content;
    switch (seal::readSealedFile(path, true, content)) {
        case seal::SealedOk:
            break;
        case seal::SealedMissing:
            *why = "no such file";
            return false;
        case seal::SealedBadSum:
            *why = "damaged (its sum does not match)";
            return false;
        case seal::SealedTooLarge:
            *why = "too large for a bx.dats";
            return false;
        default: {
            // The system's reason (a FIFO, no permission, ...) after the path.
            const std::string& problem = fileProblem();
            *why = problem.rfind(path + ": ", 0) == 0 ? problem.substr(path.size() + 2)
                                                      : std::string("cannot be read");
            return false;
        }
    }
    codedata::DatsRecord record;
    const int status = codedata::decodeDats(content.data(), content.size(), &record);
    if (status == codedata::DatsDamaged) {
        *why = "not a bx.dats saved by Braxo";
        return false;
    }
    // Any other status, or a decoded record without a block, counts as holding no block.
    if (status != codedata::DatsOk || record.paramBlock.empty()) {
        *why = "holds no parameter block";
        return false;
    }
    *block = std::move(record.paramBlock);
    return true;
}

}  // namespace

std::string blockModelName(const std::vector<uint8_t>& block) {
    const size_t at = param::kChipAt + param::ChipModelName;
    // A block too short to hold the name field gives an empty name.
    if (block.size() < at + param::kModelNameField) return {};
    const char* name = reinterpret_cast<const char*>(block.data() + at);
    // strnlen stops at the first zero or at the field's end, so a name that fills the whole field
    // is read to the field's width.
    return std::string(name, strnlen(name, param::kModelNameField));
}

bool blockIsForChip(const std::vector<uint8_t>& block, const chipdb::ChipRecord& record) {
    if (block.size() < param::kChipAt + param::ChipModelName + param::kModelNameField) return false;
    // Both the little-endian type id and the stored form of the model name must match.
    return param::getLe16(block.data() + param::kChipAt + param::ChipTypeId) == record.typeId &&
           blockModelName(block) == chipdb::storedModelName(record.modelName);
}

bool chooseParamBlock(const chipdb::ChipRecord& record, const std::string& paramsFile,
                      ParamChoice* out, std::string* problem) {
    std::string why;
    if (!paramsFile.empty()) {
        if (!readDatsBlock(paramsFile, &out->block, &why)) {
            *problem = paramsFile + ": " + why;
            return false;
        }
        if (!blockIsForChip(out->block, record)) {
            *problem = paramsFile + ": its parameter block is for model " +
                       escapeControls(blockModelName(out->block)) + ", not " + record.modelName;
            return false;
        }
        out->origin = paramsFile;
        return true;
    }

    const std::string saved = dataPath(codedata::kDatsFileName);
    // A failure here is not an error: the reason in why is dropped and the plug-in defaults are
    // tried next.
    if (readDatsBlock(saved, &out->block, &why) && blockIsForChip(out->block, record)) {
        out->origin = saved;
        return true;
    }

    chipdb::FamilyTable table;
    // Reading bx.ini's family table or building the defaults can fail, and these calls fill
    // *problem themselves.
    if (!chipdb::readFamilyTableFile(dataPath("bx.ini"), &table, problem)) return false;
    ui::HeadlessBackend backend;
    if (chipdb::pluginDefaultBlock(table, record, programDir(), backend, &out->block, problem) !=
        chipdb::PluginDefaultsOk)
        return false;
    out->origin =
        "the " + chipdb::familyPluginFile(table, record) + " defaults for " + record.modelName;
    return true;
}

}  // namespace bx::cli
