// The firmware update in the main window (toolbar 32780): the file dialog,
// the package sealed for the connected programmer, and the step machine of
// firmware/firmware_update.h run on the window's timers 101 and 102, with
// the window's port, busy flag and log.
#pragma once

namespace bx::app {

class MainWindow;

inline constexpr const char* kFirmwareUpdateTitle = "选择固件文件";
inline constexpr const char* kFirmwareUpdateFilter =
    "Fireware Files (*.binbx)|*.binbx; *.hex|Prog File (*.hex)|*.hex||";

// Registers command 32780 and binds the update to the window; the
// constructor calls it.
void installFirmwareUpdate(MainWindow& window);
// Stops the update's timers; the destructor calls it.
void uninstallFirmwareUpdate(MainWindow& window);

// The firmware update button.
void firmwareUpdate(MainWindow& window);

}  // namespace bx::app
