// Start-up of Braxo: one running copy per user, Parlink bound by name, then
// the main window run until it is closed.
#pragma once

#include <functional>
#include <string>

#include "app/message_log.h"
#include "platform/window_loop.h"
#include "ui/dialog.h"

namespace bx::app {

class MainWindow;

struct StartupOptions {
    std::string programDir;  // where Parlink is loaded from; empty: the program's directory
    std::string dataDir;     // bx.ini, braxo.log, ...; empty: BRAXO_HOME or the program directory
    std::string instanceName = "braxo";
    std::string instanceDir;  // lock file and socket; empty: the per-user default
    LocalTimeSource now;      // empty: the system's local time
    // Runs on the window thread once the window is up (after its first
    // showing, through the window's message queue).
    std::function<void(MainWindow&)> onShown;
};

enum StartupResult : int {
    StartupDone = 0,           // the window ran and was closed
    StartupOtherInstance = 1,  // another copy runs; it was asked to raise its window
    StartupNoParlink = 2,      // "加载Parlink.dll失败!!"
    StartupBadSettings = 3,    // "程序初始化失败!!请检查bx.ini文件!!"
};

int runBraxo(ui::Backend& backend, WindowLoop& loop, const StartupOptions& options);

// The process exit status for a start-up result.
inline int exitStatus(int startupResult) {
    return startupResult == StartupDone || startupResult == StartupOtherInstance ? 0 : 1;
}

}  // namespace bx::app
