// Resource numbers of the main window (dialog 130): controls, toolbar
// commands and timers.
#pragma once

#include <cstdint>

namespace bx::app {

enum MainWindowId : int {
    kMainDialog = 130,

    kIdentEdit = 1007,     // connected programmer's identification
    kCodeFileList = 1008,  // code files
    kAddFileButton = 1012,
    kRemoveFilesButton = 1013,
    kLimitCheck = 1010,
    kLimitEdit = 1011,
    kFillCheck = 1014,
    kFillEdit = 1015,
    kLogEdit = 1004,  // message log (rich edit)
    kLogGroup = 1079,
    kSendEdit = 1005,  // send box of a remote session
    kSendButton = 1077,
    kSendGroup = 1078,
    kModelStatic = 1019,
    kStatusStatic = 1009,
    kModeStatic = 1018,
    kProgressBar = 1017,
    kInfoStatic = 1080,
    kToolbar = 1090,

    // Toolbar commands.
    kCmdConnect = 32771,
    kCmdChipConfig = 32772,
    kCmdDownload = 32773,
    kCmdAbout = 32774,
    kCmdRemote = 32779,
    kCmdFirmwareUpdate = 32780,
    kCmdBlankCheck = 32781,
    kCmdErase = 32782,

    // Log context menu.
    kCmdLogClear = 32776,
    kCmdLogSelectAll = 32777,
    kCmdLogCopy = 32778,
};

enum MainWindowTimer : int {
    kTimerBlink = 201,
    kTimerPresence = 401,
    kTimerF12 = 601,
};

constexpr unsigned kPresencePeriodMs = 3000;

// Posted once the window's first showing is done.
constexpr unsigned kMsgWindowShown = 1124;
constexpr uint32_t kModeColour = 209 | 20 << 8 | 153u << 16;  // RGB(209,20,153)

}  // namespace bx::app
