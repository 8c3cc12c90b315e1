// The about dialog (resource 139): the program's name, version and build.
#pragma once

#include <string_view>

#include "ui/dialog.h"

namespace bx::app {

enum AboutDialogId : int {
    kAboutDialog = 139,
    kAboutName = 1101,
    kAboutVersion = 1102,
    kAboutBuild = 1103,
};

ui::DialogTemplate aboutTemplate();

// Runs the dialog over `owner` until OK or its close box.
void showAbout(ui::Backend& backend, ui::Dialog* owner, std::string_view versionText);

}  // namespace bx::app
