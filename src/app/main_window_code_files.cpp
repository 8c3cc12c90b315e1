/*
 * Manages the files the operator loads and the combined image built from them. The registered
 * commands lead to loadCodeFile, removeCodeFiles and fillCheckToggled; each loaded file becomes a
 * CodeImage whose path is kept at the same index in `window.codeFiles`. Changes to the files, the
 * fill check box or the chip end in rebuildCodeImage, which composes all images with the chip
 * context set by codeChipChanged and the fill controls, then writes size and checksum to the info
 * line. Refusals are logged in red and then shown in a message box; overlaps and data outside the
 * chip's regions are logged in orange.
 */
#include "app/main_window_code_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "app/address_dialog.h"
#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "codedata/chip_section.h"
#include "codedata/code_file.h"
#include "codedata/code_texts.h"
#include "codedata/join_blocks.h"
#include "codedata/outside_regions.h"

namespace bx::app {

using namespace codedata;

namespace {

constexpr const char* kFailureColour = "@255000000";
constexpr const char* kWarningColour = "@255128000";

// A refused file: the reason in the log, then the message box naming it.
void refuseFile(MainWindow& window, CodeMessageId message, const std::string& path,
                const ReadError& error) {
    window.logLine(kFailureColour + readFailureLogText(path, error));
    window.dialog().messageBox(formatCodeMessage(message, path), "", ui::MessageBoxKind::Ok);
}

// The size of a regular file that can be opened for reading, -1 otherwise.
int64_t readableFileSize(const std::string& path) {
    // The file is opened rather than only stat'ed, so a file that exists but cannot be read also
    // gives -1.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    // fstat on the opened descriptor describes that same file; directories and devices count as
    // unreadable.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? int64_t(st.st_size) : -1;
}

// A raw binary: the operator places it with the address dialog.
bool loadBinaryFile(MainWindow& window, const std::string& path, CodeImage& image) {
    const int64_t size = readableFileSize(path);
    if (size < 0) {
        refuseFile(window, MsgOpenFailed, path, ReadError{ReadCannotOpen});
        return false;
    }
    // Too large to be one block: refused before the operator is asked for
    // an address it could never be loaded at.
    if (size > int64_t(kMaxBlockBytes)) {
        refuseFile(window, MsgLoadFailed, path, ReadError{ReadBlockTooLarge});
        return false;
    }
    ui::Backend* backend = window.context().backend;
    if (!backend) {
        std::fprintf(stderr, "Braxo: no dialog backend to ask for the address of %s\n",
                     path.c_str());
        return false;
    }
    uint32_t start = 0;
    // The size is passed so the dialog can judge the start address; a cancel returns false with
    // nothing logged.
    if (runAddressDialog(*backend, &window.dialog(), uint32_t(size), &start) != ui::IdOk)
        return false;
    ReadError error;
    if (!loadRawBinary(image, path, start, &error)) {
        // Open and memory failures are reported as an open failure, every other read error as a
        // load failure.
        const bool unreadable = error.status == ReadCannotOpen || error.status == ReadOutOfMemory;
        refuseFile(window, unreadable ? MsgOpenFailed : MsgLoadFailed, path, error);
        return false;
    }
    return true;
}

}  // namespace

void installCodeFileCommands(MainWindow& window) {
    window.commands[kAddFileButton] = [&window] { addCodeFile(window); };
    window.commands[kRemoveFilesButton] = [&window] { removeCodeFiles(window); };
    window.commands[kFillCheck] = [&window] { fillCheckToggled(window); };
}

void addCodeFile(MainWindow& window) {
    const std::optional<std::string> path = window.dialog().openFileDialog(kCodeFileFilter, "");
    if (!path || path->empty()) return;
    loadCodeFile(window, *path);
}

bool loadCodeFile(MainWindow& window, const std::string& path) {
    CodeImage image;
    // The extension alone picks the path: raw binaries need an address from the operator, other
    // formats carry their own.
    if (isRawBinaryExtension(fileExtension(path))) {
        if (!loadBinaryFile(window, path, image)) return false;
    } else {
        ReadError error;
        if (!readCodeFile(image, path, &error)) {
            refuseFile(window, MsgOpenFailed, path, error);
            return false;
        }
        // An overlap is only a warning: the file is still added.
        if (error.overlap) window.logLine(kWarningColour + path + ": " + describeOverlap(error));
    }
    // Any nonzero result is reported as running out of memory.
    if (joinNearBlocks(image, kLoadJoinGap, kLoadJoinFill) != 0) {
        refuseFile(window, MsgOpenFailed, path, ReadError{ReadOutOfMemory});
        return false;
    }

    CodeFiles& files = window.codeFiles;
    // Read before the move below, which leaves `image` unusable.
    const uint32_t total = image.total;
    files.images.push_back(std::move(image));
    files.paths.push_back(path);
    // codeFileCount is kept equal to the number of images for refreshState.
    window.codeFileCount = int(files.images.size());
    window.dialog().addRow(kCodeFileList, {path, listRowSizeText(total)});
    rebuildCodeImage(window);
    window.refreshState();
    return true;
}

void removeCodeFiles(MainWindow& window) {
    CodeFiles& files = window.codeFiles;
    // The chip context and fill controls stay as they are; the info line is blanked here instead
    // of being rebuilt from an empty file list.
    files.images.clear();
    files.paths.clear();
    window.codeFileCount = 0;
    window.dialog().clearRows(kCodeFileList);
    window.dialog().setText(kInfoStatic, "");
    window.refreshState();
}

void fillCheckToggled(MainWindow& window) {
    applyFillControlState(window);
    rebuildCodeImage(window);
}

void applyFillControlState(MainWindow& window) {
    ui::Dialog& d = window.dialog();
    // While locked both controls are disabled whatever the check box holds; unlocked, the edit
    // follows the check box.
    d.setEnabled(kFillCheck, window.fillUnlocked);
    d.setEnabled(kFillEdit, window.fillUnlocked && d.isChecked(kFillCheck));
}

void codeChipChanged(MainWindow& window, const chipdb::ChipRecord* record,
                     std::span<const uint8_t> paramBlock) {
    CodeFiles& files = window.codeFiles;
    // A null record clears the chip context and the info line and returns without composing.
    if (!record) {
        files.chip.reset();
        window.dialog().setText(kInfoStatic, "");
        return;
    }
    ChipContext chip;
    // When the block gives no chip context, the series id, type id and every region come from the
    // database record instead.
    if (!chipContextFromParamBlock(record->seriesId, paramBlock, &chip)) {
        chip.seriesId = record->seriesId;
        chip.typeId = record->typeId;
        for (int k = 0; k < chipdb::chipRegionCount(*record); ++k) {
            const chipdb::ChipRegion region = chipdb::chipRegion(*record, k);
            chip.regions.push_back({region.type, region.start, region.end});
        }
    }
    files.chip = std::move(chip);
    rebuildCodeImage(window);
}

int composeCodeImage(MainWindow& window, ComposedImage* out) {
    ui::Dialog& d = window.dialog();
    const CodeFiles& files = window.codeFiles;
    const std::string fillText = d.text(kFillEdit);
    ComposeRequest request;
    request.files = files.images;
    request.chip = files.chip ? &*files.chip : nullptr;
    request.fillOn = d.isChecked(kFillCheck);
    request.fillText = fillText;
    // The window's custom ID step is handed to the composer, which runs it on the finished image.
    request.resolveCustomId = files.resolveCustomId;

    ComposedImage composed;
    const int status = composeDownloadImage(request, &composed);
    if (status == ComposeOk) {
        d.setText(kInfoStatic, infoLineText(composed.image.total, composed.checksum));
        if (!composed.outside.empty())
            window.logLine(kWarningColour +
                           outsideRegionsText(composed.outside, files.chip->regions));
        if (out) *out = std::move(composed);
    } else if (const int message = composeStatusMessage(status); message >= 0) {
        window.logLine(formatCodeMessage(CodeMessageId(message)));
    }
    return status;
}

void rebuildCodeImage(MainWindow& window) {
    // The status is dropped: any problem has already been logged by composeCodeImage.
    composeCodeImage(window);
}

}  // namespace bx::app
