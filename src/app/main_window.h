// The main window (dialog 130): its state and its logic, written against the
// dialog and window-loop interfaces, so it runs the same under the Qt and
// the headless backend. One file per concern: the template, the first
// showing and events (main_window.cpp), the state rules (main_window_state.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/main_window_chip.h"
#include "app/main_window_code_files.h"
#include "app/main_window_hooks.h"
#include "app/message_log.h"
#include "app/parlink_library.h"
#include "app/remote_settings.h"
#include "chipdb/family_table.h"
#include "firmware/firmware_update.h"
#include "link/usb_port.h"
#include "platform/window_loop.h"
#include "ui/dialog.h"

namespace bx::app {

struct RemoteLayer;  // main_window_remote.h

// What start-up hands the main window.
struct MainWindowContext {
    ParlinkLibrary parlink;  // bound by start-up, kept loaded for the run
    std::string dataDir;     // bx.ini, braxo.log, bxchip.cps, bx.dats
    LocalTimeSource now;     // local time for the log's stamps
    std::string buildDate, buildTime;
    ui::Backend* backend = nullptr;  // runs the dialogs the window opens modally
};

// remoteState values.
enum RemoteState : int {
    RemoteIdle = 0,
    RemoteWaitAnnounce = 1,
    RemoteWaitAccept = 2,
    RemoteServer = 3,
    RemoteClient = 4,
};

class MainWindow {
  public:
    MainWindow(ui::Dialog& dialog, WindowLoop& loop, MainWindowContext context);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The first showing of the window; run it as the modal run's init. False
    // when start-up failed: the message box was shown and the window closed.
    bool initDialog();
    // The dialog's event handler (installed by the constructor).
    bool handleEvent(const ui::Event& event);

    // The single entry for log output (texts may start with "@RRRGGGBBB").
    void logLine(std::string_view text) { log_.logLine(text); }
    MessageLog& log() { return log_; }

    // Re-derives every control state from the fields below.
    void refreshState();
    // Another start of the program asked for this window.
    void bringToFront() { dialog_.bringToFront(); }

    ui::Dialog& dialog() { return dialog_; }
    WindowLoop& loop() { return loop_; }
    const MainWindowContext& context() const { return context_; }
    std::string dataPath(std::string_view name) const;

    // --- State of the window ---
    std::unique_ptr<link::UsbPort> port;  // the connected local programmer
    std::array<uint8_t, link::kDeviceIdLength> connectedId{};
    uint32_t startTick = 0;               // tick count when the window was created: seals projects
    bool busy = false;                    // a job runs
    std::string jobStatus;                // the running job's operation, for the status line
    firmware::UpdateState update;         // the firmware update (main_window_update.cpp)
    firmware::UpdateOwner updateOwner;    // ... and what it borrows of the window
    int& updateStep = update.updateStep;  // firmware update step, 0 when none runs
    int remoteState = RemoteIdle;
    int searchCount = 0;  // 0 none, 1-5 network search, 6 search over
    bool blinkPhase = false;
    bool fillUnlocked = false;
    bool f12Held = false;
    bool clientHasProgrammer = false;  // as server: the client linked its programmer
    bool chipSelected = false;         // a model is chosen
    int codeFileCount = 0;             // rows of the code-file list
    CodeFiles codeFiles;               // the loaded files and the chip they are composed for
    ChipState chip;                    // chip database, chosen model, its block, custom ID

    std::string versionText;
    chipdb::FamilyTable familyTable;
    RemoteSettings remote;  // server address, customer name, address-configured flag

    // Commands by id (toolbar, buttons); later features add theirs.
    std::map<int, std::function<void()>> commands;
    MainWindowHooks hooks;                     // gestures' dialogs, the remote session's share
    std::unique_ptr<RemoteLayer> remoteLayer;  // endpoints, discovery, the network list

  private:
    void buildToolbar();
    void onPresenceTimer();
    bool onClose();

    ui::Dialog& dialog_;
    WindowLoop& loop_;
    MainWindowContext context_;
    MessageLog log_;
};

}  // namespace bx::app
