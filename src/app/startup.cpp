/*
 * Runs one program start. It checks for another running copy, loads the Parlink library, builds
 * the main window on a modal dialog and returns a startup result code.
 */
#include "app/startup.h"

#include <cstdio>

#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "app/main_window_template.h"
#include "app/version.h"
#include "platform/paths.h"
#include "platform/single_instance.h"

namespace bx::app {

int runBraxo(ui::Backend& backend, WindowLoop& loop, const StartupOptions& options) {
    SingleInstance instance;
    const int role = instance.acquire(options.instanceName, options.instanceDir);
    // A second copy only wakes the first one and exits.
    if (role == InstanceSecond) {
        if (instance.notifyFirst() != 0)
            std::fprintf(stderr, "Braxo: another copy is running but did not answer\n");
        return StartupOtherInstance;
    }
    // When the check fails either way, the program only warns and goes on.
    if (role != InstanceFirst)
        std::fprintf(stderr, "Braxo: cannot check for another running copy (%s); starting anyway\n",
                     instance.problem().c_str());

    // The dialog exists before Parlink loads so that a load failure can be shown in a message box.
    std::unique_ptr<ui::Dialog> dialog = backend.createDialog(mainWindowTemplate(), nullptr);

    MainWindowContext context;
    std::string why;
    if (!loadParlink(options.programDir, &context.parlink, &why)) {
        std::fprintf(stderr, "Braxo: %s\n", why.c_str());
        dialog->messageBox("加载Parlink.dll失败!!", "", ui::MessageBoxKind::Ok);
        return StartupNoParlink;
    }
    context.dataDir = options.dataDir.empty() ? dataDir() : options.dataDir;
    context.now = options.now;
    context.buildDate = buildDate();
    context.buildTime = buildTime();
    context.backend = &backend;

    bool started = false;
    {
        // The window lives in this block so that it is destroyed before Parlink is unloaded.
        MainWindow window(*dialog, loop, context);
        if (role == InstanceFirst) instance.listen(loop, [&window] { window.bringToFront(); });
        loop.setHandler(kMsgWindowShown, [&](uintptr_t, intptr_t) -> intptr_t {
            if (options.onShown) options.onShown(window);
            return 0;
        });
        backend.runModal(*dialog, [&] {
            // The shown message is posted only after a successful initDialog, so onShown always
            // gets a set-up window.
            started = window.initDialog();
            if (started) loop.post(kMsgWindowShown, 0, 0);
        });
        // The handlers capture the window, which is about to be destroyed, so they are cleared
        // first.
        loop.setHandler(kMsgWindowShown, {});
        loop.setHandler(MsgActivate, {});  // raise requests no longer reach the window
    }
    unloadParlink(&context.parlink);
    // StartupBadSettings means initDialog returned false.
    return started ? StartupDone : StartupBadSettings;
}

}  // namespace bx::app
