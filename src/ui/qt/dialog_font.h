// The dialog font and dialog-unit conversion, computed the way Windows does:
// base units from the font's average character width (over A–Z, a–z) and
// its height; x px = du·avgWidth/4, y px = du·height/8.
#pragma once

#include <QFont>
#include <QRect>

#include "ui/dialog.h"

namespace bx::ui {

struct BaseUnits {
    int x = 6;   // average character width
    int y = 12;  // character height
};

// A CJK-capable font for a template's font: "WenQuanYi Micro Hei" (fontconfig
// falls back when it is missing), the template's own family after it.
QFont dialogFont(const DialogTemplate& tmpl);
BaseUnits baseUnits(const QFont& font);
QRect dialogUnitsToPixels(const BaseUnits& units, int x, int y, int cx, int cy);

}  // namespace bx::ui
