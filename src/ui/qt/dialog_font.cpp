/*
 * Builds a dialog's font from its template and converts dialog units to pixels. baseUnits measures
 * the font once; dialogUnitsToPixels hands each value to the three-argument overload, with divisor
 * 4 and the average width for x and widths, and divisor 8 and the height for y and heights.
 */
#include "ui/qt/dialog_font.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace bx::ui {

QFont dialogFont(const DialogTemplate& tmpl) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QString::fromStdString(tmpl.fontName)});
    font.setPointSize(tmpl.fontPoints > 0 ? tmpl.fontPoints : 9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

BaseUnits baseUnits(const QFont& font) {
    QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    BaseUnits u;
    // Example: a 52-letter advance of 364 px gives 364/26 = 14, then (14+1)/2 = 7 px.
    u.x = std::max(1, (width / 26 + 1) / 2);  // rounded average over 52 letters
    u.y = std::max(1, fm.height());
    return u;
}

QRect dialogUnitsToPixels(const BaseUnits& units, int x, int y, int cx, int cy) {
    return QRect(dialogUnitsToPixels(x, units.x, 4), dialogUnitsToPixels(y, units.y, 8),
                 dialogUnitsToPixels(cx, units.x, 4), dialogUnitsToPixels(cy, units.y, 8));
}

}  // namespace bx::ui
