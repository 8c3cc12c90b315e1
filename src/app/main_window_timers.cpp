// The main window's own timers: the presence watch (401), the blinking
// connect button (201) and the F12 gesture (601).
#include "app/main_window.h"
#include "app/main_window_control.h"
#include "app/main_window_ids.h"
#include "app/main_window_template.h"

namespace bx::app {

void presenceTick(MainWindow& w) {
    // While a job or a firmware update uses the port, the window leaves it alone.
    if (w.port && !w.busy && w.updateStep == 0 && w.port->isPresent() == 0) {
        w.port.reset();
        w.dialog().setText(kIdentEdit, "");
        w.loop().killTimer(kTimerBlink);
        if (w.remoteState == RemoteClient && w.hooks.programmerGone) w.hooks.programmerGone();
        w.refreshState();
        w.logLine("编程器断开连接!!");
    }
    if (w.hooks.presenceTick) w.hooks.presenceTick();
}

void blinkTick(MainWindow& w) {
    // A click on the toolbar must not meet a button changing under the mouse.
    if (ui::Backend* backend = w.context().backend; backend && backend->leftButtonDown()) return;
    const bool server = w.remoteState == RemoteServer;
    if (!w.port && w.updateStep == 0 && !(server && w.clientHasProgrammer)) {
        w.loop().killTimer(kTimerBlink);
        return;
    }
    if (w.remoteState == RemoteClient) {
        w.loop().killTimer(kTimerBlink);
        w.refreshState();
        return;
    }
    const int image = server ? (w.blinkPhase ? kImgServerBlinkB : kImgServerBlinkA)
                             : (w.blinkPhase ? kImgConnectBlinkB : kImgConnectBlinkA);
    w.blinkPhase = !w.blinkPhase;
    w.dialog().setToolImage(kToolbar, kCmdConnect, image);
}

void f12Tick(MainWindow& w) {
    w.loop().killTimer(kTimerF12);
    if (!w.f12Held) return;
    w.f12Held = false;
    if (w.hooks.firmwareFileMaker) w.hooks.firmwareFileMaker();
}

}  // namespace bx::app
