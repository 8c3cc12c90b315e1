#include "ui/qt/window_memory.h"

#include <QFileInfo>
#include <QSettings>
#include <QWidget>

namespace bx::ui {

namespace {

// Anything larger was not written by this program.
constexpr qint64 kMaxFileSize = 16 * 1024;
constexpr qsizetype kMaxGeometry = 1024;
constexpr qsizetype kMaxFolder = 4096;

}  // namespace

WindowMemory readWindowMemory(const QString& path) {
    WindowMemory m;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileSize) return m;
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) return m;
    const QByteArray geometry =
        QByteArray::fromBase64(file.value(QStringLiteral("window/geometry")).toByteArray());
    if (geometry.size() <= kMaxGeometry) m.geometry = geometry;
    const QString folder = file.value(QStringLiteral("files/folder")).toString();
    if (folder.size() <= kMaxFolder) m.folder = folder;
    return m;
}

bool writeWindowMemory(const QString& path, const WindowMemory& memory) {
    QSettings file(path, QSettings::IniFormat);
    file.setValue(QStringLiteral("window/geometry"),
                  QString::fromLatin1(memory.geometry.toBase64()));
    file.setValue(QStringLiteral("files/folder"), memory.folder);
    file.sync();
    return file.status() == QSettings::NoError;
}

bool restoreWindowGeometry(QWidget* window, const WindowMemory& memory) {
    // restoreGeometry checks the data's form and moves a window that would
    // lie off every screen back onto one.
    return window && !memory.geometry.isEmpty() && window->restoreGeometry(memory.geometry);
}

}  // namespace bx::ui
