// Nelvo: the RS-485 bus tool. Sets up Qt and runs the tool window.
//   Nelvo [--port PATH]...
// --port adds a serial port the system's list lacks (a pseudo-terminal, a
// symlink made by bussim) to the window's port list.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "bustool/tool_window.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_loop.h"
#include "ui/qt/toolbar_icons.h"

int main(int argc, char** argv) {
    bx::bus::NelvoOptions options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
            options.extraPorts.push_back(bx::bus::portEntryForPath(argv[++i]));
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("usage: Nelvo [--port PATH]...\n");
            return 0;
        } else {
            std::fprintf(stderr, "Nelvo: unknown option '%s'\nusage: Nelvo [--port PATH]...\n",
                         argv[i]);
            return 2;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Nelvo");
    QApplication::setWindowIcon(bx::ui::toolbarIcon("network-wired"));
    bx::QtLoop loop;
    bx::ui::QtBackend backend;
    bx::bus::runNelvo(backend, loop, options);
    return 0;
}
