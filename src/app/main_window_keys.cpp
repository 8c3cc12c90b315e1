// The main window's keyboard and mouse filter, applied before the dialog's
// own processing: F6 unlocks the fill controls, F12 held for five seconds
// opens the firmware file maker, Escape never closes the window, Enter sends
// the send box, a right click on the remote button's corner opens the server
// settings.
#include "app/main_window.h"
#include "app/main_window_code_files.h"
#include "app/main_window_control.h"
#include "app/main_window_ids.h"

namespace bx::app {

namespace {

constexpr int kCornerSize = 48;  // the remote button's image

void toggleFillUnlock(MainWindow& w) {
    w.fillUnlocked = !w.fillUnlocked;
    applyFillControlState(w);
    if (!w.fillUnlocked) w.dialog().setFocus(-1);  // the focus may have been in the fill edit
}

bool keyDown(MainWindow& w, int key) {
    switch (key) {
        case ui::KeyF6:
            toggleFillUnlock(w);
            return true;
        case ui::KeyF12:
            if (!w.f12Held) {
                w.f12Held = true;
                w.loop().setTimer(kTimerF12, kF12HoldMs, [&w](int) { f12Tick(w); });
            }
            return false;
        case ui::KeyEscape:
            return true;
        case ui::KeyReturn: {
            // The send box's text goes out as with its button 1077.
            auto it = w.commands.find(kSendButton);
            if (it != w.commands.end()) {
                auto send = it->second;  // a copy: the handler may replace itself
                send();
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

bool filterInput(MainWindow& w, const ui::Event& e) {
    switch (e.kind) {
        case ui::EventKind::KeyDown:
            return keyDown(w, e.value);
        case ui::EventKind::KeyUp:
            if (e.value == ui::KeyF12) {
                w.loop().killTimer(kTimerF12);
                w.f12Held = false;
            }
            return false;
        case ui::EventKind::RightButtonDown:
            // Only on the toolbar: elsewhere the right button keeps its own
            // use (the log's context menu).
            if (e.id != kToolbar || e.x < 0 || e.y < 0 || e.x >= kCornerSize ||
                e.y >= kCornerSize || w.remoteState != RemoteIdle || w.searchCount != 0)
                return false;
            if (w.hooks.serverSettings) w.hooks.serverSettings();
            return true;
        default:
            return false;
    }
}

}  // namespace bx::app
