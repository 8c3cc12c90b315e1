// The chip configuration dialog "装载" (dialog 140): the chip list as a tree
// of series, subseries and models with a search box, and three tabs: the
// summary page (141) with "添加" above the family plug-in's parameter page,
// the custom ID page (161) and a page still in development (142). It loads
// the family plug-ins while it is open and hands the chosen model and the
// parameter block the plug-in built back to the main window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "chipdb/chip_list.h"
#include "chipdb/config/plugin_host.h"
#include "chipdb/family_table.h"
#include "codedata/custom_id_page.h"
#include "ui/dialog.h"

namespace bx::chipdb {

enum ConfigDialogId : int {
    kConfigDialog = 140,
    kUpdateButton = 3,  // "更新": hidden, without function
    kChipTree = 1022,
    kPageTabs = 1023,
    kFilterEdit = 1026,
    kSummaryPage = 141,
    kSummaryEdit = 1049,
    kAddModelButton = 1038,
    kDevelopmentPage = 142,
};

enum ConfigTab : int { kTabParams = 0, kTabCustomId = 1, kTabCircuit = 2 };

ui::DialogTemplate configDialogTemplate();
ui::DialogTemplate summaryPageTemplate();
ui::DialogTemplate developmentPageTemplate();

struct ChipConfigDialog {
    // What the main window gives (setup) and takes back.
    ChipList* chipList = nullptr;  // the main window's list: additions and sorting happen in it
    const FamilyTable* familyTable = nullptr;
    ChipRecord* currentChip = nullptr;
    std::optional<std::vector<uint8_t>> paramBlock;  // owned copy
    codedata::CustomIdPage customIdPage;

    // Where things are: plug-ins in the program directory, the database file
    // that "添加" rewrites (full path).
    std::string programDir;
    std::string databasePath;

    // While it runs.
    ui::Backend* backend = nullptr;
    std::unique_ptr<ui::Dialog> window;
    std::unique_ptr<ui::Dialog> summaryPage;
    std::unique_ptr<ui::Dialog> developmentPage;
    bool summaryOwnerKnown = false;  // page 141 knows its owning dialog
    PluginSet plugins;
    bool syncGuard = false;  // the dialog itself changes the tree selection or the filter
    std::unordered_map<const ChipRecord*, ui::TreeItem> treeItems;  // model leaves
};

// Main window side, before the run: the list always; the current chip, a
// copy of the parameter block and the custom ID settings only when a
// current chip exists.
void setup(ChipConfigDialog& d, ChipList* list, const FamilyTable* table, ChipRecord* current,
           const std::vector<uint8_t>* paramBlock, const codedata::CustomIdSettings& customId);

// Runs the dialog modally over `owner` (plug-ins loaded at its start and
// released when it ends); returns ui::IdOk or ui::IdCancel.
int runChipConfigDialog(ChipConfigDialog& d, ui::Backend& backend, ui::Dialog* owner);

// After OK: the parameter block for the chosen model, or none when no model
// is chosen. With the custom ID in use its fields are written into the
// block's options section and the page's settings copied to *customId.
// The dialog gives the block up.
std::optional<std::vector<uint8_t>> takeResult(ChipConfigDialog& d,
                                               codedata::CustomIdSettings* customId);

// The steps, for the run and for tests.
void onInitDialog(ChipConfigDialog& d);
void onDestroy(ChipConfigDialog& d);
bool configDialogEvent(ChipConfigDialog& d, const ui::Event& e);
void showFamilyPage(ChipConfigDialog& d, const ChipRecord* record);
void refreshSummary(ChipConfigDialog& d);
void fillChipTree(ChipConfigDialog& d);

}  // namespace bx::chipdb
