// The main window on the headless backend under the virtual clock, with
// simulated programmers behind the real libParlink.so: each rig has its own
// device directory (PARLINK_DEVICE_DIR) and data directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/headless_loop.h"
#include "sim/socket_simulator.h"
#include "temp_dir.h"
#include "ui/headless/headless_backend.h"

namespace bx::app::test {

// Configurations of n programmers with distinct ids (…01, …02, …).
std::vector<sim::ProgrammerConfig> programmers(int n);

class WindowRig {
  public:
    WindowRig();
    ~WindowRig();

    // Attaches the simulated programmers (Parlink lists them in this order).
    void attach(const std::vector<sim::ProgrammerConfig>& configs);
    // Creates the main window and runs its first showing.
    void open();

    MainWindow& window() { return *window_; }
    ui::HeadlessDialog& dialog() { return *dialog_; }
    // Presses the connect button (it must be usable).
    void pressConnect();

    // The log control's whole text, and whether it holds `text`.
    std::string logText() const;
    bool logHas(std::string_view text) const;
    // The log text added since the last call (or since open()).
    std::string newLog();
    std::string logFile() const;
    std::vector<std::string> boxTexts() const;
    // The 24 hex digits the n-th simulated programmer identifies with.
    std::string hexId(int index);
    // Data messages the n-th programmer received on its connections so far.
    int messagesReceived(int index) const;

    bx::test::TempDir devices, data;
    sim::SocketSimulator simulator;
    HeadlessLoop loop;
    ui::HeadlessBackend backend;
    MainWindowContext context;

  private:
    std::unique_ptr<ui::Dialog> ownedDialog_;
    ui::HeadlessDialog* dialog_ = nullptr;
    std::unique_ptr<MainWindow> window_;
    size_t logSeen_ = 0;
    struct Counts;
    std::shared_ptr<Counts> counts_;
};

}  // namespace bx::app::test
