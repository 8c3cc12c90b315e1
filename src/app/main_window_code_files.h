// The main window's code files: "添加" and "移除", the list of loaded files,
// the fill controls and the combined image whose size and checksum the info
// line shows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chipdb/chip_record.h"
#include "codedata/code_image.h"
#include "codedata/compose_image.h"

namespace bx::app {

class MainWindow;

// What the main window keeps for its code files.
struct CodeFiles {
    // Every added file's image and its path (the list view's rows), in the
    // order added; both vectors always have the same length.
    std::vector<codedata::CodeImage> images;
    std::vector<std::string> paths;
    // The chosen chip as the combined image needs it; empty while no chip is
    // chosen (then no combined image is made). Set through codeChipChanged.
    std::optional<codedata::ChipContext> chip;
    // Runs on every combined image before its checksum is taken (the custom
    // ID resolves its address against the image); empty: nothing to do.
    std::function<void(const codedata::CodeImage&)> resolveCustomId;
};

// Registers the commands 1012 "添加", 1013 "移除" and 1014 "填充".
void installCodeFileCommands(MainWindow& window);

// "添加": the open-file dialog, the address dialog for a raw binary, the
// file read and its row added, the combined image rebuilt, refreshState.
void addCodeFile(MainWindow& window);

// Loads one file as "添加" does after the open-file dialog (the address
// dialog still opens for a raw binary). True when the file was added.
bool loadCodeFile(MainWindow& window, const std::string& path);

// "移除": every file dropped, the list and the info line emptied, refreshState.
void removeCodeFiles(MainWindow& window);

// The fill check box 1014 was toggled: the fill edit follows it and the
// combined image is rebuilt.
void fillCheckToggled(MainWindow& window);

// Enables the fill controls as `fillUnlocked` says: locked, both disabled;
// unlocked, the check box and, while it is checked, the edit (the F6 key
// toggles `fillUnlocked` and calls this).
void applyFillControlState(MainWindow& window);

// The chosen chip changed (chip configuration closed with OK, the saved
// project read at start-up): the chip record's series id and the parameter
// block's chip section (type id, regions) are taken for the combined image,
// which is then rebuilt. A block without a usable chip section falls back
// to the record's own type id and regions; a null record means no chip.
void codeChipChanged(MainWindow& window, const chipdb::ChipRecord* record,
                     std::span<const uint8_t> paramBlock);

// Builds the combined image from the loaded files, the chip and the fill
// controls, and shows its size and checksum on the info line. A fill or
// region problem is logged and leaves the info line as it was. Returns a
// codedata::ComposeStatus; *out (when given) receives the image with
// ComposeOk (the offline download builds its project from it).
int composeCodeImage(MainWindow& window, codedata::ComposedImage* out = nullptr);

// Rebuilds the combined image for the info line: after a file is added,
// after the chip configuration closes with OK, when 1014 is toggled.
void rebuildCodeImage(MainWindow& window);

}  // namespace bx::app
