/*
 * Saves and restores the window's limit controls and parameter block through a DatsRecord file in
 * the data directory, logging a failed save and restoring only from a readable file.
 */
#include "app/main_window_dats.h"

#include <string>

#include "app/main_window.h"
#include "app/main_window_chip.h"
#include "app/main_window_ids.h"
#include "codedata/dats_record.h"

namespace bx::app {

using namespace codedata;

void saveWindowDats(MainWindow& w) {
    ui::Dialog& d = w.dialog();
    // Without a held parameter block an empty vector is saved.
    const DatsRecord record =
        makeDatsRecord(d.isChecked(kLimitCheck), d.text(kLimitEdit),
                       w.chip.paramBlock ? *w.chip.paramBlock : std::vector<uint8_t>());
    // Settings lost without a word would only surprise the operator at the
    // next start: the log says so.
    if (saveDats(record, w.dataPath(kDatsFileName)) != DatsOk)
        w.logLine("@255000000保存" + std::string(kDatsFileName) + "失败!!");
}

void loadWindowDats(MainWindow& w) {
    DatsRecord record;
    const int status = loadDats(&record, w.dataPath(kDatsFileName));
    // A DatsBadBlock status still carries usable limit controls; only its parameter block is
    // skipped, because the restore below requires DatsOk.
    if (status != DatsOk && status != DatsBadBlock) return;

    ui::Dialog& d = w.dialog();
    d.setChecked(kLimitCheck, record.limitChecked);
    // An unchecked limit leaves the edit empty, whatever number was saved.
    d.setText(kLimitEdit, record.limitChecked ? std::to_string(record.limit) : std::string());
    d.setEnabled(kLimitEdit, record.limitChecked);

    if (status == DatsOk && !record.paramBlock.empty())
        restoreSavedModel(w, std::move(record.paramBlock));
}

}  // namespace bx::app
