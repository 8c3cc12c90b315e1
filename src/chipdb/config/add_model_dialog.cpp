/*
 * Drives the add-model dialog. initAddModelDialog fills the series combo from the family table and
 * starts in file mode, and addModelEvent routes each combo change or button command to a handler.
 * Choosing a series refills the subseries combo and rebuilds the record template in the edit box.
 * The add button parses the edited text and appends it to the chip list, and the file button
 * imports the chosen files; either success sets added, which runAddModelDialog returns.
 * seriesFamily and subseriesType map combo indexes back to ids, so they are rebuilt together with
 * the combo items.
 */
#include "chipdb/config/add_model_dialog.h"

#include <cstdio>

#include "chipdb/chip_database.h"
#include "chipdb/chip_text.h"
#include "chipdb/model_import.h"
#include "platform/paths.h"

namespace bx::chipdb {

// Label and patterns separated by '|' and ending with '||', passed as is to openFilesDialog.
const char* const kModelFileFilter = "Config Files (*.prm; *.pr5; *.cps)|*.prm; *.pr5; *.cps||";

namespace {

using ui::Event;
using ui::EventKind;

// Always the first subseries item; modelTemplateText treats this text like an empty subseries.
constexpr const char* kNoSubseries = "无";

// Only these four family ids get a template; for any other family buildTemplate leaves the edit
// box as it was.
bool hasTemplate(uint16_t family) {
    return family == 0x20 || family == 0x40 || family == 0x60 || family == 0x80;
}

void showBox(AddModelDialog& d, const std::string& text) {
    d.window->messageBox(text, "", ui::MessageBoxKind::Ok);
}

// File mode enables only the file button, and manual mode enables only the combos, the add button
// and the edit box, so one way of adding is active at a time.
void setMode(AddModelDialog& d, bool manual) {
    ui::Dialog& w = *d.window;
    w.setEnabled(kChooseFilesButton, !manual);
    for (int id : {kSeriesCombo, kSubseriesCombo, kAddRecordButton, kRecordEdit})
        w.setEnabled(id, manual);
}

// Subseries index 0 is the 无 item, so index k ≥ 1 maps to subseriesType[k - 1]; for example index
// 2 takes subseriesType[1]. With 无 selected, typeId keeps the family id and the subseries text
// stays empty, so no type id is printed for it.
void buildTemplate(AddModelDialog& d) {
    ui::Dialog& w = *d.window;
    const int series = w.currentIndex(kSeriesCombo);
    if (series < 0 || size_t(series) >= d.seriesFamily.size()) return;
    const uint16_t family = d.seriesFamily[size_t(series)];
    if (!hasTemplate(family)) return;
    const int sub = w.currentIndex(kSubseriesCombo);
    std::string subText;
    uint16_t typeId = family;
    if (sub >= 1 && size_t(sub - 1) < d.subseriesType.size()) {
        subText = w.itemText(kSubseriesCombo, sub);
        typeId = d.subseriesType[size_t(sub - 1)];
    }
    w.setText(kRecordEdit,
              modelTemplateText(w.itemText(kSeriesCombo, series), family, subText, typeId));
}

// Lists 无 followed by every table entry of the chosen family that has a subseries name, in table
// order. It then selects the first real subseries when one exists, else 无, and rebuilds the
// template.
void onSeriesChosen(AddModelDialog& d) {
    ui::Dialog& w = *d.window;
    const int series = w.currentIndex(kSeriesCombo);
    w.clearItems(kSubseriesCombo);
    d.subseriesType.clear();
    w.addItem(kSubseriesCombo, kNoSubseries);
    if (series >= 0 && size_t(series) < d.seriesFamily.size()) {
        const uint16_t family = d.seriesFamily[size_t(series)];
        for (const FamilyEntry& e : d.table->entries) {
            if (e.family() != family || e.subseriesName.empty()) continue;
            w.addItem(kSubseriesCombo, e.subseriesName);
            d.subseriesType.push_back(e.typeId);
        }
    }
    w.setCurrentIndex(kSubseriesCombo, d.subseriesType.empty() ? 0 : 1);
    buildTemplate(d);
}

void onAddRecord(AddModelDialog& d) {
    const std::string text = d.window->text(kRecordEdit);
    // A '?' left from the template means a field was not filled in, so nothing is parsed or added.
    if (text.find('?') != std::string::npos) return showBox(d, "请填写问号字段!!");
    auto record = parseChipRecord(text);
    if (!record) return showBox(d, "添加失败!!");
    // Copied before the move so that the duplicate message can still name the model.
    const std::string model = record->modelName;
    if (!addModelRecord(*d.list, std::move(record))) return showBox(d, model + "已存在!!");
    d.added = true;
    showBox(d, "添加成功!!");
}

// A cancelled file dialog does nothing; otherwise the counts are shown even when nothing loaded.
void onChooseFiles(AddModelDialog& d) {
    const std::vector<std::string> paths = d.window->openFilesDialog(kModelFileFilter, "");
    if (paths.empty()) return;
    const ImportCounts counts = importModelFiles(*d.list, *d.table, paths);
    if (counts.loaded > 0) d.added = true;
    showBox(d, importCountsText(counts));
}

}  // namespace

// Decimal ids and CRLF line ends; example: series S, family 64, no subseries gives SERIES:S<64>,
// SUBSERIES:<>, then the '?' lines, and NOTE:() with no line end.
std::string modelTemplateText(const std::string& series, uint16_t family,
                              const std::string& subseries, uint16_t typeId) {
    if (!hasTemplate(family)) return {};
    std::string t = "SERIES:" + series + "<" + std::to_string(family) + ">\r\nSUBSERIES:";
    if (!subseries.empty() && subseries != kNoSubseries)
        t += subseries + "<" + std::to_string(typeId) + ">\r\n";
    else
        t += "<>\r\n";
    t += "MODULE:??\r\nROOM:<?>{?|?|?}\r\n";
    t += "PORTDEF:<?>\r\nBLOCKCOUNT:<?>\r\n";
    t += "BLOCKSIZE:<?>\r\nNOTE:()";
    return t;
}

// One series item per run of adjacent entries with equal family ids; a family split across the
// table gets two items.
void initAddModelDialog(AddModelDialog& d) {
    ui::Dialog& w = *d.window;
    d.seriesFamily.clear();
    for (size_t i = 0; i < d.table->entries.size(); ++i) {
        const FamilyEntry& e = d.table->entries[i];
        if (i > 0 && d.table->entries[i - 1].family() == e.family()) continue;
        w.addItem(kSeriesCombo, e.seriesName);
        d.seriesFamily.push_back(e.family());
    }
    w.setChecked(kFromFileRadio, true);
    setMode(d, false);
}

bool addModelEvent(AddModelDialog& d, const ui::Event& e) {
    if (e.kind == EventKind::SelChanged) {
        if (e.id == kSeriesCombo) {
            onSeriesChosen(d);
            return true;
        }
        if (e.id == kSubseriesCombo) {
            buildTemplate(d);
            return true;
        }
        return false;
    }
    if (e.kind != EventKind::Command) return false;
    switch (e.id) {
        case kFromFileRadio:
        case kManualRadio:
            // Both radios share this case, and the clicked one decides the mode.
            setMode(d, e.id == kManualRadio);
            return true;
        case kAddRecordButton:
            onAddRecord(d);
            return true;
        case kChooseFilesButton:
            onChooseFiles(d);
            return true;
        default:
            return false;
    }
}

// The handler captures d by reference, so it is cleared after runModal returns and before d goes
// out of scope.
bool runAddModelDialog(ui::Backend& backend, ui::Dialog* owner, ChipList& list,
                       const FamilyTable& table) {
    std::unique_ptr<ui::Dialog> window = backend.createDialog(addModelTemplate(), owner);
    AddModelDialog d;
    d.window = window.get();
    d.list = &list;
    d.table = &table;
    window->setEventHandler([&d](const Event& e) { return addModelEvent(d, e); });
    backend.runModal(*window, [&d] { initAddModelDialog(d); });
    window->setEventHandler({});
    return d.added;
}

}  // namespace bx::chipdb
