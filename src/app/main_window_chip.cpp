/*
 * Keeps the window's chosen chip in step with the chip database and the configuration dialog, all
 * through the shared `window.chip`. loadChipList reads the database at start-up and turns its load
 * report into coloured log lines for the caller to show later. restoreSavedModel and
 * openChipConfig both settle a model through choose, then call codeChipChanged so the combined
 * image is rebuilt for the new block, then refreshState. installChipConfig registers the
 * configuration command and makes every combined image pass through resolveWindowCustomId.
 */
#include "app/main_window_chip.h"

#include <cstring>

#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "chipdb/chip_database.h"
#include "chipdb/config/config_dialog.h"
#include "codedata/download_project.h"

namespace bx::app {

namespace {

constexpr char kDatabaseFile[] = "bxchip.cps";
// The model name sits 4 bytes into the chip section that findParamSections locates, in a 16-byte
// field.
constexpr size_t kModelNameAt = 4;  // chip section: 16-byte model name
constexpr size_t kModelNameField = 16;

// With no block held this yields an empty span, which codeChipChanged receives in place of a chip
// section.
std::span<const uint8_t> blockOf(const ChipState& s) {
    return s.paramBlock ? std::span<const uint8_t>(*s.paramBlock) : std::span<const uint8_t>();
}

// The model takes the block: label, state, and the image rebuilt for it.
void choose(MainWindow& w, chipdb::ChipRecord* record, std::vector<uint8_t> block) {
    // Only records the choice and the label: the caller must still call codeChipChanged to rebuild
    // the image. `record` is dereferenced, so it must not be null.
    ChipState& s = w.chip;
    s.current = record;
    s.paramBlock = std::move(block);
    w.chipSelected = true;
    w.dialog().setText(kModelStatic, record->modelName);
}

}  // namespace

void installChipConfig(MainWindow& window) {
    window.commands[kCmdChipConfig] = [&window] { openChipConfig(window); };
    // Both lambdas keep a reference to the window, so they stay valid only while the window that
    // owns the map and codeFiles lives.
    window.codeFiles.resolveCustomId = [&window](const codedata::CodeImage& image) {
        resolveWindowCustomId(window, image);
    };
}

std::vector<std::string> loadChipList(MainWindow& window) {
    chipdb::ChipLoadReport report;
    loadChipDatabase(window.dataPath(kDatabaseFile), true, &window.chip.list, &report);
    std::vector<std::string> lines;
    for (const chipdb::DroppedChipRecord& d : report.dropped) {
        std::string line =
            "@255000000" + std::string(kDatabaseFile) + " 第" + std::to_string(d.line) +
            "行的型号" + (d.model.empty() ? std::string() : " " + d.model) + " 未加载: " + d.reason;
        if (d.fieldLine > 0 && d.fieldLine != d.line)
            line += " (第" + std::to_string(d.fieldLine) + "行)";
        lines.push_back(std::move(line));
    }
    // Records kept with a cut value follow every dropped record, so the caller's limit on shown
    // lines reaches them last.
    for (const chipdb::DroppedChipRecord& d : report.cut) {
        std::string line = "@255000000" + std::string(kDatabaseFile) + " 第" +
                           std::to_string(d.line) + "行的型号" +
                           (d.model.empty() ? std::string() : " " + d.model) +
                           " 数值超出字段范围: " + d.reason;
        if (d.fieldLine > 0 && d.fieldLine != d.line)
            line += " (第" + std::to_string(d.fieldLine) + "行)";
        lines.push_back(std::move(line));
    }
    return lines;
}

bool restoreSavedModel(MainWindow& window, std::vector<uint8_t> block) {
    codedata::ParamSections sections;
    // Any status other than ProjectOk drops the block, leaving no model chosen.
    if (codedata::findParamSections(block, &sections) != codedata::ProjectOk) return false;
    const char* name =
        reinterpret_cast<const char*>(block.data() + sections.chipOffset + kModelNameAt);
    // strnlen stops at the field end, so a name filling all 16 bytes with no terminator gives
    // length 16 and never reads past the field.
    const std::string_view stored(name, strnlen(name, kModelNameField));
    chipdb::ChipRecord* record = chipdb::findChipByStoredName(window.chip.list, stored);
    if (!record) return false;
    choose(window, record, std::move(block));
    codeChipChanged(window, record, blockOf(window.chip));
    window.refreshState();
    return true;
}

void openChipConfig(MainWindow& window) {
    ui::Backend* backend = window.context().backend;
    if (!backend) return;
    ChipState& s = window.chip;
    chipdb::ChipConfigDialog d;
    d.databasePath = window.dataPath(kDatabaseFile);
    chipdb::setup(d, &s.list, &window.familyTable, s.current,
                  s.paramBlock ? &*s.paramBlock : nullptr, s.customId);
    if (chipdb::runChipConfigDialog(d, *backend, &window.dialog()) == ui::IdOk) {
        // The custom ID is switched off before takeResult, which is handed the same settings and
        // may set them again.
        s.customId.enabled = 0;
        // An empty result takes no new model; the image is still rebuilt below for the model
        // already chosen.
        if (std::optional<std::vector<uint8_t>> block = chipdb::takeResult(d, &s.customId)) {
            choose(window, d.currentChip, std::move(*block));
            if (s.modelChosen) s.modelChosen(s.current->modelName);
            if (s.saveProject) s.saveProject();
        }
        // Runs whether or not a block was taken; with no model chosen `s.current` is null and the
        // chip context is cleared.
        codeChipChanged(window, s.current, blockOf(s));
    }
    // The list may have grown and been re-sorted in place: the window's
    // list is the dialog's, and the chosen record is still in it.
    window.refreshState();
}

void resolveWindowCustomId(MainWindow& window, const codedata::CodeImage& image) {
    ChipState& s = window.chip;
    if (!s.paramBlock) return;
    // Only a missing marker opens a message box; every other result of resolveCustomId passes
    // silently.
    if (codedata::resolveCustomId(s.customId, image, *s.paramBlock) ==
        codedata::CustomIdMarkerMissing)
        window.dialog().messageBox(codedata::markerMissingText(s.customId), "",
                                   ui::MessageBoxKind::Ok);
}

}  // namespace bx::app
