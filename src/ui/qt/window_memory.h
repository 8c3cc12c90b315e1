// What the program remembers of its window between runs, kept in a small
// file of its own beside the settings: the main window's size and position
// and the folder the file dialogs last showed.
#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace bx::ui {

struct WindowMemory {
    QByteArray geometry;  // QWidget::saveGeometry
    QString folder;       // last folder of the file dialogs
};

// A missing, oversized or unreadable file gives an empty memory.
WindowMemory readWindowMemory(const QString& path);
// False when the file cannot be written (the run goes on without it).
bool writeWindowMemory(const QString& path, const WindowMemory& memory);

// Puts the window where the memory says, kept on a screen; false when the
// memory holds no usable geometry.
bool restoreWindowGeometry(QWidget* window, const WindowMemory& memory);

}  // namespace bx::ui
