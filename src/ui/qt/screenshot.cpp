#include "ui/qt/screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

namespace bx::ui {

bool saveScreenshot(Dialog& dialog, const std::string& pngPath) {
    auto* widget = static_cast<QWidget*>(dialog.nativeHandle());
    if (!widget) return false;
    QApplication::processEvents();  // let pending layout and painting happen first
    return widget->grab().save(QString::fromStdString(pngPath), "PNG");
}

}  // namespace bx::ui
