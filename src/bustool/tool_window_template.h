// The layouts of Nelvo's window (dialog 102) and its about box (dialog 100).
#pragma once

#include "ui/dialog.h"

namespace bx::bus {

ui::DialogTemplate toolWindowTemplate();
ui::DialogTemplate toolAboutTemplate();

}  // namespace bx::bus
