// Saves what a dialog shows (a grab of its widget, children included) as a PNG.
#pragma once

#include <string>

#include "ui/dialog.h"

namespace bx::ui {

// Returns true when the file was written.
bool saveScreenshot(Dialog& dialog, const std::string& pngPath);

}  // namespace bx::ui
