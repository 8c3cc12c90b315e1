// The parameter block a family plug-in builds for a model on its own
// defaults, without the configuration dialog: for command-line downloads
// with no saved block. The plug-in of the model's family is loaded, makes
// its page inside a host dialog of the given backend (the headless one from
// the command line), shows it for the model, builds the block, destroys its
// page and is unloaded again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chipdb/chip_record.h"
#include "chipdb/family_table.h"
#include "ui/dialog.h"

namespace bx::chipdb {

enum PluginDefaultsResult : int {
    PluginDefaultsOk = 0,
    PluginDefaultsNoPlugin = 1,    // the family table names no plug-in for the model's family
    PluginDefaultsLoadFailed = 2,  // the plug-in cannot be loaded or lacks ChipDlgInterface
    PluginDefaultsNoBlock = 3,     // the plug-in built no block for the model
};

// The plug-in file serving a record: the family-table entry of its type id,
// else the first entry of its family (series id & 0xFFE0) that names one;
// empty when none does.
std::string familyPluginFile(const FamilyTable& table, const ChipRecord& record);

// Drives the family plug-in from programDir through the calls 0 (create,
// parent: a host dialog with the page tab control), 5 (show the model),
// 4 (build) and 6 (destroy), and copies the block (its length field + 4
// bytes) to *block. Otherwise *problem says why, naming the plug-in file.
int pluginDefaultBlock(const FamilyTable& table, const ChipRecord& record,
                       const std::string& programDir, ui::Backend& backend,
                       std::vector<uint8_t>* block, std::string* problem);

}  // namespace bx::chipdb
