// "制作加密固件文件" (dialog 158): turns a firmware HEX file into an
// encrypted firmware file (.binbx). The main window opens it when F12 is
// held for five seconds.
#pragma once

#include "ui/dialog.h"

namespace bx::app {

enum FirmwareMakerId : int {
    kFirmwareMakerDialog = 158,
    kFirmwareHexEdit = 1069,       // the chosen HEX file, read-only
    kFirmwareChooseButton = 1068,  // "..."
    kFirmwareMakeButton = 1072,    // "生成"
    kFirmwareGroup = 1070,         // "固件"
};

inline constexpr char kFirmwareHexFilter[] = "Prog Files (*.hex)|*.hex||";
inline constexpr char kFirmwareHexTitle[] = "选择固件HEX文件";
inline constexpr char kFirmwareSaveFilter[] = "Fireware Files (*.binbx)|*.binbx||";
inline constexpr char kFirmwareSaveTitle[] = "保存到";
inline constexpr char kFirmwareSaveExt[] = "binbx";

ui::DialogTemplate firmwareMakerTemplate();

// "...": the open-file dialog; the chosen path goes into edit 1069.
void chooseFirmwareHex(ui::Dialog& dialog);
// "生成": the save dialog, then the file made; every outcome is a message box.
void makeFirmwareFileFromDialog(ui::Dialog& dialog);

// Runs the dialog modally over `owner` until it is closed.
void runFirmwareMakerDialog(ui::Backend& backend, ui::Dialog* owner);

}  // namespace bx::app
