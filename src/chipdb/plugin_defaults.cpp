/*
 * Finds and runs a model's family plug-in to obtain the parameter block it builds on its defaults.
 * familyPluginFile picks the plug-in file from the family table. pluginDefaultBlock loads that
 * library, looks up its ChipDlgInterface entry and calls it in order: create its page in a host
 * dialog made from hostTemplate, show the model, build the block, and destroy the page. It copies
 * the block before unloading the library.
 */
#include "chipdb/plugin_defaults.h"

#include "platform/dynlib.h"
#include "platform/paths.h"
#include "plugins/common/plugin_contract.h"

namespace bx::chipdb {

namespace {

using namespace bx::plugin;

// The configuration dialog's frame as far as a plug-in sees it: the tab
// control its page sits in.
constexpr int kHostDialog = 140;
constexpr int kHostTabs = 1023;

// One tab control, whose id the plug-in receives in PluginCreateArgs as the place for its page.
ui::DialogTemplate hostTemplate() {
    return {kHostDialog,
            "装载",
            345,
            246,
            {{kHostTabs, ui::ControlKind::TabControl, "", 102, 7, 236, 215}}};
}

// Little-endian: the bytes 10 00 00 00 give 16.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::string familyPluginFile(const FamilyTable& table, const ChipRecord& record) {
    // An exact type-id match that names a plug-in wins. Otherwise the first entry whose family()
    // equals chipFamily of the record's series id and that names a plug-in is used.
    const FamilyEntry* exact = findFamilyEntry(table, record.typeId);
    if (exact && !exact->pluginFile.empty()) return exact->pluginFile;
    for (const FamilyEntry& e : table.entries)
        if (e.family() == chipFamily(record.seriesId) && !e.pluginFile.empty()) return e.pluginFile;
    return {};
}

int pluginDefaultBlock(const FamilyTable& table, const ChipRecord& record,
                       const std::string& programDir, ui::Backend& backend,
                       std::vector<uint8_t>* block, std::string* problem) {
    const std::string name = familyPluginFile(table, record);
    if (name.empty()) {
        *problem = std::string("no family plug-in serves ") + record.modelName + " (type id " +
                   std::to_string(record.typeId) + ")";
        return PluginDefaultsNoPlugin;
    }
    std::string error;
    void* library = openLibrary(joinPath(programDir, name), &error);
    auto entry =
        library
            ? reinterpret_cast<ChipDlgInterfaceFn>(librarySymbol(library, kChipDlgInterfaceSymbol))
            : nullptr;
    if (!entry) {
        *problem = "plug-in " + name + ": " + (library ? "no ChipDlgInterface export" : error);
        closeLibrary(library);
        return PluginDefaultsLoadFailed;
    }

    int result = PluginDefaultsNoBlock;
    {
        std::unique_ptr<ui::Dialog> host = backend.createDialog(hostTemplate(), nullptr);
        PluginCreateArgs args{host.get(), kHostTabs};
        auto* chip = const_cast<ChipRecord*>(&record);
        entry(&args, PLUGIN_CREATE);
        entry(chip, PLUGIN_SHOW);
        const auto* p = reinterpret_cast<const uint8_t*>(entry(chip, PLUGIN_BUILD_PARAMS));
        if (p) {
            // The first four bytes give the length of what follows them, so a length field of 16
            // copies 20 bytes. The copy is made before the page is destroyed and the library is
            // closed.
            block->assign(p, p + size_t(le32(p)) + 4);
            result = PluginDefaultsOk;
        } else {
            *problem = "plug-in " + name + " built no parameter block for " + record.modelName;
        }
        entry(chip, PLUGIN_DESTROY);
    }
    closeLibrary(library);
    return result;
}

}  // namespace bx::chipdb
