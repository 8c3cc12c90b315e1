/*
 * Wires operation control into the window: installing registers the connect and about commands and
 * sends job messages to handleJobMessage, and uninstalling undoes this in an order that still lets
 * a running job's messages be handled.
 */
#include "app/main_window_control.h"

#include "app/about_dialog.h"
#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "platform/window_loop.h"

namespace bx::app {

void installOperationControl(MainWindow& w) {
    w.commands[kCmdConnect] = [&w] { connectOrDisconnect(w); };
    w.commands[kCmdAbout] = [&w] {
        if (ui::Backend* backend = w.context().backend)
            showAbout(*backend, &w.dialog(), w.versionText);
    };
    w.loop().setHandler(
        MsgJob, [&w](uintptr_t kind, intptr_t value) { return handleJobMessage(w, kind, value); });
}

void uninstallOperationControl(MainWindow& w) {
    // finishJobs runs the loop until every worker has left, so it comes before the job message
    // handler is removed; otherwise a worker's last messages would go unhandled.
    finishJobs(w);
    w.loop().setHandler(MsgJob, {});
    for (int timer : {kTimerBlink, kTimerF12}) w.loop().killTimer(timer);
}

}  // namespace bx::app
