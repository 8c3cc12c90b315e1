// The parameter block a family plug-in builds on its own defaults, driven
// without the configuration dialog, for a model of every plug-in family.
#include "chipdb/plugin_defaults.h"

#include <gtest/gtest.h>

#include "chipdb/chip_database.h"
#include "chipdb/chip_list.h"
#include "codedata/download_project.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "plugins/common/param_block.h"
#include "ui/headless/headless_backend.h"

namespace bx::chipdb {
namespace {

// The sample family table and chip database of the program directory.
struct PluginDefaults : ::testing::Test {
    PluginDefaults() {
        std::string ini;
        EXPECT_EQ(readFile(programPath("bx.ini"), ini), FileOk);
        EXPECT_EQ(parseFamilyTable(decodeTextFile(ini), &table), FamilyTableOk);
        EXPECT_EQ(loadChipDatabase(programPath("bxchip.cps"), true, &chips), ChipDbOk);
    }
    const ChipRecord& model(const char* name) {
        const ChipRecord* r = findChipByModel(chips, name);
        EXPECT_NE(r, nullptr) << name;
        return *r;
    }
    FamilyTable table;
    ChipList chips;
    ui::HeadlessBackend backend;
};

TEST_F(PluginDefaults, EveryFamilyBuildsABlockForItsModel) {
    const struct {
        const char* model;
        const char* plugin;
    } cases[] = {{"UPD78F0500", "Dorwin.dll"}, {"UPD78F9212", "Orvik.dll"},
                 {"R5F10268", "Quenby.dll"},   {"UPD78F1146A", "Quenby.dll"},
                 {"R5F21133", "Talmer.dll"},   {"MC9S12DG128", "Lusker.dll"}};
    for (const auto& c : cases) {
        const ChipRecord& r = model(c.model);
        EXPECT_EQ(familyPluginFile(table, r), c.plugin) << c.model;
        std::vector<uint8_t> block;
        std::string problem;
        ASSERT_EQ(pluginDefaultBlock(table, r, programDir(), backend, &block, &problem),
                  PluginDefaultsOk)
            << c.model << ": " << problem;
        ASSERT_GE(block.size(), param::kChipAt + param::kChipHeaderR8c) << c.model;
        EXPECT_EQ(block.size(), size_t(param::getLe32(block.data())) + 4) << c.model;
        codedata::ParamSections s;
        EXPECT_EQ(codedata::findParamSections(block, &s), codedata::ProjectOk) << c.model;
        const uint8_t* chip = block.data() + param::kChipAt;
        EXPECT_EQ(param::getLe16(chip + param::ChipTypeId), r.typeId) << c.model;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(chip + param::ChipModelName)),
                  std::string(storedModelName(r.modelName)))
            << c.model;
        // No limit until the download writes one.
        EXPECT_EQ(param::getLe32(block.data() + param::kOptionsAt + param::OptCountLimit),
                  0xFFFFFFFFu)
            << c.model;
    }
}

TEST_F(PluginDefaults, FamilyFallbackAndMissingPlugins) {
    const ChipRecord& rl78 = model("R5F10268");
    // Without an entry of its own type id the first entry of its family serves.
    FamilyTable familyOnly;
    for (const FamilyEntry& e : table.entries)
        if (e.typeId != rl78.typeId) familyOnly.entries.push_back(e);
    EXPECT_EQ(familyPluginFile(familyOnly, rl78), "Quenby.dll");

    std::vector<uint8_t> block;
    std::string problem;
    // A family whose entry names no plug-in.
    EXPECT_EQ(pluginDefaultBlock(table, model("R5F51115"), programDir(), backend, &block, &problem),
              PluginDefaultsNoPlugin);
    EXPECT_NE(problem.find("R5F51115"), std::string::npos) << problem;

    // A plug-in file that is not there.
    FamilyTable missing = table;
    for (FamilyEntry& e : missing.entries)
        if (e.pluginFile == "Quenby.dll") e.pluginFile = "Absent.dll";
    problem.clear();
    EXPECT_EQ(pluginDefaultBlock(missing, rl78, programDir(), backend, &block, &problem),
              PluginDefaultsLoadFailed);
    EXPECT_NE(problem.find("Absent.dll"), std::string::npos) << problem;
    EXPECT_TRUE(block.empty());

    // A plug-in of another family builds nothing for the model.
    FamilyTable wrong = table;
    for (FamilyEntry& e : wrong.entries)
        if (e.pluginFile == "Quenby.dll") e.pluginFile = "Dorwin.dll";
    EXPECT_EQ(pluginDefaultBlock(wrong, rl78, programDir(), backend, &block, &problem),
              PluginDefaultsNoBlock);
    EXPECT_NE(problem.find("Dorwin.dll"), std::string::npos) << problem;
}

}  // namespace
}  // namespace bx::chipdb
