// The family plug-ins as the configuration dialog holds them while it is
// open: each distinct plug-in file of the family table loaded once, in table
// order, and called through its one entry point.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chipdb/family_table.h"
#include "plugins/common/plugin_contract.h"

namespace bx::chipdb {

struct PluginSet {
    std::vector<void*> modules;                       // library handles
    std::vector<plugin::ChipDlgInterfaceFn> entries;  // their entry points, same order
    std::vector<std::string> names;                   // the file names, same order

    size_t count() const { return entries.size(); }
};

// Loads the plug-ins of the table from `programDir`: the first entry of
// each distinct file name (exact comparison; an empty name means the family
// has none). A file that cannot be loaded or lacks ChipDlgInterface is left
// out and reported to `onFailure` with its name; the others still load. A
// name that reaches a library already loaded (another spelling of the same
// file) is not loaded twice.
void loadFamilyPlugins(const FamilyTable& table, const std::string& programDir, PluginSet* out,
                       const std::function<void(const std::string& name)>& onFailure);

// Releases every library (after every plug-in got PLUGIN_DESTROY).
void unloadFamilyPlugins(PluginSet* set);

// Calls every plug-in in order with the same call.
void callEveryPlugin(const PluginSet& set, unsigned callType, const void* argument);

// Calls the plug-ins in order until one returns non-zero; that result, or 0.
intptr_t firstPluginAnswer(const PluginSet& set, unsigned callType, const void* argument);

}  // namespace bx::chipdb
