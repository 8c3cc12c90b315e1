/*
 * Runs the chip configuration dialog. onInitDialog adds the tabs, loads the family plug-ins,
 * creates and places the pages and fills the tree, and then configDialogEvent routes tree, tab,
 * filter and button events until OK or cancel closes the window. Choosing a model in the tree or
 * through the filter sets currentChip and refreshes the plug-in page and the summary. OK asks the
 * plug-ins for a parameter block and keeps an owned copy that takeResult later hands out.
 * onDestroy sends PLUGIN_DESTROY and unloads the plug-ins; syncGuard stops the tree and the filter
 * edit from re-triggering each other.
 */
#include "chipdb/config/config_dialog.h"

#include <cstring>

#include "chipdb/chip_database.h"
#include "chipdb/config/add_model_dialog.h"
#include "chipdb/model_import.h"
#include "platform/paths.h"
#include "plugins/common/param_block.h"

namespace bx::chipdb {

namespace {

using ui::Event;
using ui::EventKind;
using namespace bx::plugin;

// Height in pixels passed to the plug-ins in PLUGIN_PLACE.
constexpr uint16_t kFamilyPageHeight = 258;

void messageBox(ui::Dialog& w, const std::string& text) {
    w.messageBox(text, "", ui::MessageBoxKind::Ok);
}

// The block's first L + 4 bytes, or nothing when it is shorter than it says.
std::optional<std::vector<uint8_t>> copyBlock(const uint8_t* p, size_t available) {
    if (!p || available < 4) return std::nullopt;
    // Example: a leading little-endian count of 100 gives a length of 104, so at least 104 bytes
    // must be available.
    const size_t length = size_t(param::getLe32(p)) + 4;
    if (length > available) return std::nullopt;
    return std::vector<uint8_t>(p, p + length);
}

// Whether a parameter block's chip section names this record.
bool blockDescribes(const std::vector<uint8_t>& block, const ChipRecord& r) {
    // A block too short to reach the end of the model-name field describes no record. Otherwise
    // the type id must match, and the name, read up to a NUL or the field width, must equal
    // storedModelName of the record's name.
    if (block.size() < param::kChipAt + param::ChipModelName + param::kModelNameField) return false;
    const uint8_t* chip = block.data() + param::kChipAt;
    if (param::getLe16(chip + param::ChipTypeId) != r.typeId) return false;
    const char* name = reinterpret_cast<const char*>(chip + param::ChipModelName);
    return std::string_view(name, strnlen(name, param::kModelNameField)) ==
           storedModelName(r.modelName);
}

// Only leaves act. The filter edit is set under syncGuard so that onFilterChanged does not search
// again; when syncGuard is already set, the selection came from the filter, and the edit keeps
// what was typed.
void onTreeSelected(ChipConfigDialog& d) {
    ui::Dialog& w = *d.window;
    const ui::TreeItem item = w.selectedTreeItem(kChipTree);
    if (!item || !w.treeChildren(kChipTree, item).empty()) return;  // a series or subseries
    const std::string text = w.treeItemText(kChipTree, item);
    if (!d.syncGuard) {
        d.syncGuard = true;
        w.setText(kFilterEdit, text);
        d.syncGuard = false;
    }
    // The leaf's own record (names may repeat in a database), else by name.
    auto* record = reinterpret_cast<ChipRecord*>(w.treeItemData(kChipTree, item));
    // The item data is used only when treeItems holds it as a record; otherwise the record is
    // looked up by name in the list.
    if (!record || !d.treeItems.count(record))
        record = d.chipList ? findChipByModel(*d.chipList, text) : nullptr;
    if (!record) return;
    d.currentChip = record;
    // The family page is reshown only on the parameters tab; onTabChanged shows it when that tab
    // is chosen later.
    if (w.currentTab(kPageTabs) == kTabParams) showFamilyPage(d, record);
    refreshSummary(d);
}

void selectLeaf(ChipConfigDialog& d, ui::TreeItem item) {
    ui::Dialog& w = *d.window;
    // Selecting the leaf that is already selected raises nothing; its
    // summary may have been cleared by a filter that matched nothing.
    if (w.selectedTreeItem(kChipTree) == item)
        onTreeSelected(d);
    else
        w.selectTreeItem(kChipTree, item);
}

// Takes the first model in list order whose upper-cased name contains the upper-cased text, for
// example typing ab matches a name containing AB. Its leaf is selected under syncGuard. A match
// without a leaf changes nothing, and no match clears the summary.
void onFilterChanged(ChipConfigDialog& d) {
    if (d.syncGuard) return;
    const std::string text = d.window->text(kFilterEdit);
    // An empty filter or an empty list leaves everything as it was, including the summary.
    if (text.empty() || !d.chipList || d.chipList->empty()) return;
    const std::string wanted = upperAscii(text);
    for (ChipRecord* r = d.chipList->head(); r; r = r->next) {
        if (upperAscii(r->modelName).find(wanted) == std::string::npos) continue;
        auto it = d.treeItems.find(r);
        if (it == d.treeItems.end()) return;
        d.syncGuard = true;
        selectLeaf(d, it->second);
        d.syncGuard = false;
        return;
    }
    d.summaryPage->setText(kSummaryEdit, "");
}

// With no current chip, the list's first record is passed so that a family page still appears. The
// other tabs pass null to PLUGIN_SHOW.
void onTabChanged(ChipConfigDialog& d) {
    const int tab = d.window->currentTab(kPageTabs);
    d.summaryPage->setVisible(tab == kTabParams);
    if (tab == kTabParams)
        showFamilyPage(d, d.currentChip ? d.currentChip
                          : d.chipList  ? d.chipList->head()
                                        : nullptr);
    else
        showFamilyPage(d, nullptr);
    d.customIdPage.window->setVisible(tab == kTabCustomId);
    d.developmentPage->setVisible(tab == kTabCircuit);
}

// Refused until onInitDialog has finished, or when the list, table or backend is missing. Only
// when models were added are the list sorted, the tree rebuilt and the database rewritten at
// databasePath.
void onAddModel(ChipConfigDialog& d) {
    if (!d.summaryOwnerKnown || !d.chipList || !d.familyTable || !d.backend)
        return messageBox(*d.summaryPage, "错误!!");
    if (!runAddModelDialog(*d.backend, d.window.get(), *d.chipList, *d.familyTable)) return;
    sortChipList(*d.chipList, *d.familyTable);
    fillChipTree(d);
    if (!saveChipDatabase(*d.chipList, d.databasePath, true))
        messageBox(*d.window, "保存" + d.databasePath + "失败!!");
}

// With a current chip, OK needs a block: either a fresh one from the first plug-in answering
// PLUGIN_BUILD_PARAMS, or the kept block if it names this chip; otherwise the dialog stays open.
// Custom ID settings are applied only on this path.
void onOk(ChipConfigDialog& d) {
    ui::Dialog& w = *d.window;
    if (d.currentChip) {
        const auto* block = reinterpret_cast<const uint8_t*>(
            firstPluginAnswer(d.plugins, PLUGIN_BUILD_PARAMS, d.currentChip));
        if (block) {
            // The length passed is the block's own count plus 4, so the whole block is copied.
            d.paramBlock = copyBlock(block, size_t(param::getLe32(block)) + 4);
        } else if (!d.paramBlock || !blockDescribes(*d.paramBlock, *d.currentChip)) {
            // The block kept from before describes another model: taking it
            // with this one would program the chip with the wrong settings.
            messageBox(w, std::string("没有可用的参数插件支持型号") + d.currentChip->modelName +
                              "，请选择其他型号!!");
            return;
        }
        codedata::applyToSettings(d.customIdPage);
    }
    w.close(ui::IdOk);
}

}  // namespace

// Without a current chip only the list and the table are stored, and paramBlock and the custom ID
// page stay as they were.
void setup(ChipConfigDialog& d, ChipList* list, const FamilyTable* table, ChipRecord* current,
           const std::vector<uint8_t>* paramBlock, const codedata::CustomIdSettings& customId) {
    d.chipList = list;
    d.familyTable = table;
    if (!current) return;
    d.currentChip = current;
    // When the vector is shorter than the block's own length, paramBlock ends up empty.
    if (paramBlock) d.paramBlock = copyBlock(paramBlock->data(), paramBlock->size());
    codedata::loadFrom(d.customIdPage, customId);
}

// Every loaded plug-in receives PLUGIN_SHOW with this record, or with null.
void showFamilyPage(ChipConfigDialog& d, const ChipRecord* record) {
    callEveryPlugin(d.plugins, PLUGIN_SHOW, record);
}

// When no plug-in answers, the message naming the model is written only if there is a chip, a
// backend and an operator view; otherwise the old text stays.
void refreshSummary(ChipConfigDialog& d) {
    const auto* text = reinterpret_cast<const char*>(
        firstPluginAnswer(d.plugins, PLUGIN_GET_SUMMARY, d.currentChip));
    if (text) {
        d.summaryPage->setText(kSummaryEdit, text);
    } else if (d.currentChip && d.backend && d.backend->operatorView()) {
        // No family page shows: say why at once instead of leaving the
        // summary of the model chosen before.
        d.summaryPage->setText(
            kSummaryEdit, std::string("没有可用的参数插件支持型号") + d.currentChip->modelName);
    }
}

// Expects a sorted list. A seriesId change starts a new top item. A series or type id change
// starts a subseries item when the record has a subseries name; otherwise models go straight under
// the series. Each leaf carries its record pointer as item data, and the leaf of currentChip is
// selected last.
void fillChipTree(ChipConfigDialog& d) {
    ui::Dialog& w = *d.window;
    w.clearTree(kChipTree);
    d.treeItems.clear();
    if (!d.chipList || d.chipList->empty()) return;

    ui::TreeItem series = 0, parent = 0, toSelect = 0;
    const ChipRecord* previous = nullptr;
    for (ChipRecord* r = d.chipList->head(); r; r = r->next) {
        const bool newSeries = !previous || r->seriesId != previous->seriesId;
        if (newSeries) series = w.addTreeItem(kChipTree, 0, r->seriesName, 0);
        if (newSeries || r->typeId != previous->typeId)
            parent =
                r->subseriesName ? w.addTreeItem(kChipTree, series, r->subseriesName, 0) : series;
        const ui::TreeItem leaf =
            w.addTreeItem(kChipTree, parent, r->modelName, reinterpret_cast<intptr_t>(r));
        d.treeItems[r] = leaf;
        if (r == d.currentChip) toSelect = leaf;
        previous = r;
    }
    if (toSelect) w.selectTreeItem(kChipTree, toSelect);
}

// Plug-ins are loaded before PLUGIN_CREATE and pages are created before placing, since calls reach
// only plug-ins already in d.plugins. summaryOwnerKnown is set last, and onAddModel refuses until
// then.
void onInitDialog(ChipConfigDialog& d) {
    ui::Dialog& w = *d.window;
    w.addTab(kPageTabs, "编程参数");
    w.addTab(kPageTabs, "自定义ID");
    w.addTab(kPageTabs, "接口电路");

    if (d.familyTable)
        loadFamilyPlugins(*d.familyTable, d.programDir, &d.plugins, [&w](const std::string& name) {
            messageBox(w, "加载" + name + "失败!!");
        });

    d.summaryPage = w.createChild(summaryPageTemplate(), kPageTabs);
    d.summaryPage->setEventHandler([&d](const Event& e) {
        if (e.kind != EventKind::Command || e.id != kAddModelButton) return false;
        onAddModel(d);
        return true;
    });
    codedata::createCustomIdPage(d.customIdPage, w, kPageTabs);
    d.developmentPage = w.createChild(developmentPageTemplate(), kPageTabs);

    PluginCreateArgs create{&w, kPageTabs};
    callEveryPlugin(d.plugins, PLUGIN_CREATE, &create);

    // Pixels inside the tab control: the pages below the tabs' strip, the
    // family page below the summary page.
    const ui::Rect tabs = w.clientRect(kPageTabs);
    // Example: tabs at x 0, width 400, height 300 with a summary page 100 high give 1, 24, 396,
    // 100 for the summary page; 1, 24, 396, 273 for the other two pages; and 1, 123, 396, 258 for
    // the plug-ins.
    const int left = tabs.x, right = tabs.x + tabs.cx, bottom = tabs.y + tabs.cy;
    const int h141 = d.summaryPage->clientRect(-1).cy;
    d.summaryPage->placePixels({left + 1, 24, right - 4, h141});
    d.customIdPage.window->placePixels({left + 1, 24, right - 4, bottom - 27});
    d.developmentPage->placePixels({left + 1, 24, right - 4, bottom - 27});
    PageRect place{uint16_t(left + 1), uint16_t(h141 + 23), uint16_t(right - 4), kFamilyPageHeight};
    callEveryPlugin(d.plugins, PLUGIN_PLACE, &place);

    if (d.paramBlock && d.currentChip)
        callEveryPlugin(d.plugins, PLUGIN_LOAD_PARAMS, d.paramBlock->data());

    d.summaryPage->setVisible(true);
    d.customIdPage.window->setVisible(false);
    d.developmentPage->setVisible(false);
    if (d.currentChip) {
        showFamilyPage(d, d.currentChip);
        refreshSummary(d);
    } else {
        showFamilyPage(d, d.chipList ? d.chipList->head() : nullptr);
    }

    w.setCurrentTab(kPageTabs, kTabParams);
    d.summaryOwnerKnown = true;
    fillChipTree(d);
}

// Plug-ins get PLUGIN_DESTROY before their libraries close, and the pages go before the main
// window. currentChip and paramBlock are kept for takeResult.
void onDestroy(ChipConfigDialog& d) {
    callEveryPlugin(d.plugins, PLUGIN_DESTROY, d.currentChip);
    unloadFamilyPlugins(&d.plugins);
    d.customIdPage.window.reset();
    d.summaryPage.reset();
    d.developmentPage.reset();
    if (d.window) d.window->setEventHandler({});
    d.window.reset();
    d.treeItems.clear();
    d.summaryOwnerKnown = false;
}

bool configDialogEvent(ChipConfigDialog& d, const ui::Event& e) {
    switch (e.kind) {
        case EventKind::SelChanged:
            if (e.id == kChipTree) {
                onTreeSelected(d);
                return true;
            }
            if (e.id == kPageTabs) {
                onTabChanged(d);
                return true;
            }
            return false;
        case EventKind::EditChanged:
            if (e.id != kFilterEdit) return false;
            onFilterChanged(d);
            return true;
        case EventKind::Command:
            if (e.id == ui::IdOk) {
                onOk(d);
                return true;
            }
            if (e.id == ui::IdCancel) {
                d.window->close(ui::IdCancel);
                return true;
            }
            // The hidden update button's command is consumed and does nothing.
            return e.id == kUpdateButton;
        default:
            return false;
    }
}

int runChipConfigDialog(ChipConfigDialog& d, ui::Backend& backend, ui::Dialog* owner) {
    d.backend = &backend;
    if (d.programDir.empty()) d.programDir = programDir();
    if (d.databasePath.empty()) d.databasePath = dataPath("bxchip.cps");
    d.window = backend.createDialog(configDialogTemplate(), owner);
    d.window->setEventHandler([&d](const Event& e) { return configDialogEvent(d, e); });
    const int result = backend.runModal(*d.window, [&d] { onInitDialog(d); });
    onDestroy(d);
    // Any other result from runModal counts as cancel.
    return result == ui::IdOk ? ui::IdOk : ui::IdCancel;
}

std::optional<std::vector<uint8_t>> takeResult(ChipConfigDialog& d,
                                               codedata::CustomIdSettings* customId) {
    if (!d.currentChip) return std::nullopt;
    if (d.customIdPage.useFlag) {
        if (d.paramBlock) codedata::writeCustomIdFields(d.customIdPage.settings, *d.paramBlock);
        if (customId) *customId = d.customIdPage.settings;
    }
    // A moved-from optional stays engaged, so the reset makes a second call return no block.
    std::optional<std::vector<uint8_t>> block = std::move(d.paramBlock);
    d.paramBlock.reset();
    return block;
}

}  // namespace bx::chipdb
