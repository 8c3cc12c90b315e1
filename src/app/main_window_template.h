// The main window's dialog template (resource 130) and its toolbar.
#pragma once

#include <string>
#include <vector>

#include "ui/dialog.h"

namespace bx::app {

ui::DialogTemplate mainWindowTemplate();

// Toolbar buttons in their order, with the tool tips they start with.
std::vector<ui::ToolButton> mainToolButtons();

// Icon names (freedesktop) of the toolbar's image list, by ToolImage index.
std::vector<std::string> mainToolImages();

// Toolbar images: what each index of the toolbar's image list shows.
enum ToolImage : int {
    kImgRemote = 0,
    kImgConnect = 1,
    kImgChipConfig = 2,
    kImgBlankCheck = 3,
    kImgErase = 4,
    kImgDownload = 5,
    kImgFirmwareUpdate = 6,
    kImgAbout = 7,
    kImgRemoteBlinkOn = 8,
    kImgRemoteBusy = 9,
    kImgConnectBlinkA = 10,
    kImgConnectBlinkB = 11,
    kImgServerConnect = 12,
    kImgServerBlinkB = 13,
    kImgServerBlinkA = 14,
};

}  // namespace bx::app
