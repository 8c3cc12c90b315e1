/*
 * Loads each distinct plug-in file named in the family table. For each one it keeps the library
 * handle, the ChipDlgInterface entry point and the file name at the same index of three parallel
 * vectors. The entry points are then called either all in order or until one returns non-zero.
 */
#include "chipdb/config/plugin_host.h"

#include <algorithm>
#include <cstdio>

#include "platform/dynlib.h"
#include "platform/paths.h"

namespace bx::chipdb {

void loadFamilyPlugins(const FamilyTable& table, const std::string& programDir, PluginSet* out,
                       const std::function<void(const std::string& name)>& onFailure) {
    std::vector<std::string> seen;
    for (const FamilyEntry& e : table.entries) {
        const std::string& name = e.pluginFile;
        // Names are compared as exact strings before opening, so a file shared by several families
        // is opened once.
        if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);

        std::string error;
        void* module = openLibrary(joinPath(programDir, name), &error);
        auto entry = module ? reinterpret_cast<plugin::ChipDlgInterfaceFn>(
                                  librarySymbol(module, plugin::kChipDlgInterfaceSymbol))
                            : nullptr;
        // A failed load or a missing export is logged to stderr and the handle is closed; the name
        // goes to onFailure and the loop goes on.
        if (!entry) {
            std::fprintf(stderr, "Braxo: plug-in %s: %s\n", name.c_str(),
                         module ? "no ChipDlgInterface export" : error.c_str());
            closeLibrary(module);
            if (onFailure) onFailure(name);
            continue;
        }
        // Two names that open the same handle keep only the first name, and the extra reference is
        // closed.
        if (std::find(out->modules.begin(), out->modules.end(), module) != out->modules.end()) {
            closeLibrary(module);  // the same file under another name
            continue;
        }
        out->modules.push_back(module);
        out->entries.push_back(entry);
        out->names.push_back(name);
    }
}

void unloadFamilyPlugins(PluginSet* set) {
    // The set is emptied after closing, so a second call closes nothing.
    for (void* module : set->modules) closeLibrary(module);
    *set = PluginSet{};
}

void callEveryPlugin(const PluginSet& set, unsigned callType, const void* argument) {
    for (plugin::ChipDlgInterfaceFn entry : set.entries)
        entry(const_cast<void*>(argument), callType);
}

// Plug-ins returning 0 are passed over, and those after the first non-zero answer are not called.
intptr_t firstPluginAnswer(const PluginSet& set, unsigned callType, const void* argument) {
    for (plugin::ChipDlgInterfaceFn entry : set.entries)
        if (intptr_t result = entry(const_cast<void*>(argument), callType)) return result;
    return 0;
}

}  // namespace bx::chipdb
