// The main window's chosen chip: the chip database, the chosen model, the
// parameter block its plug-in built and the custom ID settings. The chip
// configuration button (32772) runs the configuration dialog; on OK the
// window takes its model and block, shows the model name (1019) and
// rebuilds the combined image.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chipdb/chip_list.h"
#include "codedata/custom_id.h"

namespace bx::app {

class MainWindow;

struct ChipState {
    chipdb::ChipList list;                           // bxchip.cps
    chipdb::ChipRecord* current = nullptr;           // the chosen model, a record of `list`
    std::optional<std::vector<uint8_t>> paramBlock;  // built for `current`
    codedata::CustomIdSettings customId;             // for this run only

    // Called after a model was taken on OK (the block is in place): the
    // project is saved (bx.dats) and, in a remote session, the model name
    // sent to the peer. Empty: nothing to do.
    std::function<void()> saveProject;
    std::function<void(const std::string& model)> modelChosen;
};

// Registers command 32772 and the custom ID step of the combined image.
void installChipConfig(MainWindow& window);

// Start-up: reads bxchip.cps from the data directory (missing: an empty
// list). Returns a log line for each dropped record, then for each record
// loaded with a number cut to its field; the caller logs them
// once the log is open, since opening it replaces the control's text.
std::vector<std::string> loadChipList(MainWindow& window);

// Start-up with the saved project's parameter block: the model named in its
// chip section is looked up; when found it becomes the chosen model with
// this block (shown in 1019, the image rebuilt), otherwise the block is
// dropped. True when the model was found.
bool restoreSavedModel(MainWindow& window, std::vector<uint8_t> paramBlock);

// The chip configuration button: the dialog over the main window.
void openChipConfig(MainWindow& window);

// The custom ID on a finished combined image: the options section of the
// window's block, and the message box when the marker is not in the code.
void resolveWindowCustomId(MainWindow& window, const codedata::CodeImage& image);

}  // namespace bx::app
