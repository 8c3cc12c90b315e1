/*
 * Lays out the firmware maker dialog and runs it modally with a handler for its two buttons. "..."
 * puts the chosen HEX path into the read-only edit. "生成" reads that path, asks where to save,
 * calls firmware::makeFirmwareFile and shows the outcome's message.
 */
#include "app/firmware_maker_dialog.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "firmware/firmware_file.h"

namespace bx::app {

using ui::ControlKind;

ui::DialogTemplate firmwareMakerTemplate() {
    ui::DialogTemplate t;
    t.id = kFirmwareMakerDialog;
    t.caption = "制作加密固件文件";
    t.cx = 260;
    t.cy = 72;
    t.controls = {
        {kFirmwareGroup, ControlKind::GroupBox, "固件", 7, 6, 246, 36},
        {kFirmwareHexEdit, ControlKind::Edit, "", 14, 20, 206, 13, ui::StyleReadOnly},
        {kFirmwareChooseButton, ControlKind::Button, "...", 224, 19, 22, 14},
        {kFirmwareMakeButton, ControlKind::Button, "生成", 146, 50, 50, 15},
        {ui::IdCancel, ControlKind::Button, "关闭", 203, 50, 50, 15},
    };
    return t;
}

void chooseFirmwareHex(ui::Dialog& dialog) {
    const std::optional<std::string> path =
        dialog.openFileDialog(kFirmwareHexFilter, kFirmwareHexTitle);
    // A cancelled or empty choice keeps the path already shown.
    if (path && !path->empty()) dialog.setText(kFirmwareHexEdit, *path);
}

void makeFirmwareFileFromDialog(ui::Dialog& dialog) {
    const std::string hexPath = dialog.text(kFirmwareHexEdit);
    const auto show = [&](const std::string& text) {
        dialog.messageBox(text, "", ui::MessageBoxKind::Ok);
    };
    // Without a HEX path the message comes from firmwareMessage, and no save dialog opens.
    if (hexPath.empty()) {
        show(firmware::firmwareMessage(firmware::FirmwareNoHex, hexPath));
        return;
    }
    const std::optional<std::string> outPath =
        dialog.saveFileDialog(kFirmwareSaveFilter, kFirmwareSaveTitle, "", kFirmwareSaveExt);
    // Cancelling the save dialog ends without a message.
    if (!outPath || outPath->empty()) return;
    const firmware::FirmwareOutcome outcome = firmware::makeFirmwareFile(hexPath, *outPath);
    // The box keeps the operator's text; the reason (with the path) goes to
    // the terminal for whoever looks into it.
    if (!outcome.detail.empty()) std::fprintf(stderr, "Braxo: %s\n", outcome.detail.c_str());
    show(outcome.message);
}

void runFirmwareMakerDialog(ui::Backend& backend, ui::Dialog* owner) {
    std::unique_ptr<ui::Dialog> dialog = backend.createDialog(firmwareMakerTemplate(), owner);
    ui::Dialog& d = *dialog;
    // Only Command events of the two buttons are claimed; the handler returns false for all
    // others.
    d.setEventHandler([&d](const ui::Event& e) {
        if (e.kind != ui::EventKind::Command) return false;
        if (e.id == kFirmwareChooseButton) {
            chooseFirmwareHex(d);
            return true;
        }
        if (e.id == kFirmwareMakeButton) {
            makeFirmwareFileFromDialog(d);
            return true;
        }
        return false;
    });
    backend.runModal(d, [] {});
    // Cleared after the run, since the handler captures d, which is destroyed with dialog at
    // return.
    d.setEventHandler({});
}

}  // namespace bx::app
