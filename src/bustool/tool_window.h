// Nelvo's window (dialog 102): the serial port, the operations on the
// programmers of the bus, their answers and the message log. Written against
// the dialog framework, so it runs on screen and headless alike.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bustool/bus_answers.h"
#include "bustool/bus_exchange.h"
#include "bustool/serial_port.h"
#include "bustool/tool_log.h"
#include "platform/window_loop.h"
#include "ui/dialog.h"

namespace bx::bus {

constexpr char kToolVersion[] = "V1.0.1";

struct ToolContext {
    ui::Backend* backend = nullptr;     // for the about box
    std::string logPath;                // Nelvo.log; empty: the window only
    std::vector<PortEntry> extraPorts;  // ports the system list lacks (Nelvo --port)
    std::function<std::vector<PortEntry>()> listPorts;  // empty: the system's list
    std::function<LocalTime()> now;                     // empty: the system clock
    std::string buildDate, buildTime;
};

class ToolWindow {
  public:
    ToolWindow(ui::Dialog& dialog, WindowLoop& loop, ToolContext context);
    // Waits for an exchange in flight, stops the timers, closes the port.
    ~ToolWindow();
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    // WM_INITDIALOG: log, port list, exchange.
    void initDialog();
    bool handleEvent(const ui::Event& event);

    // Starts one exchange (see the refusals in the .cpp); false when refused.
    bool sendBusCommand(uint8_t address, uint8_t command, const uint8_t* payload,
                        size_t payloadLength, size_t answerLength, int timeoutMs);

    // Called after every handled answer (failed: nothing received).
    void setAnswerListener(
        std::function<void(uint8_t command, bool failed, const AnswerOutcome& outcome)> listener) {
        answerListener_ = std::move(listener);
    }

    ui::Dialog& dialog() { return dialog_; }
    ToolLog& log() { return log_; }
    bool portOpen() const { return port_.isOpen(); }
    bool busy() const { return exchange_.busy; }
    bool following() const { return following_; }
    // The ports listed in 1001, in its order.
    const std::vector<PortEntry>& ports() const { return ports_; }

  private:
    void refillPorts();
    void openClose();
    void closePort();
    void setAddress();
    void program();
    void readConfig();
    void readSum(uint8_t command);
    void updateId();
    void setId();
    void clearId();
    void showAbout();
    void idValueChanged();
    void idAddressChanged();
    void addressChanged();
    void stopFollow();
    void handleAnswer();
    void pollStatus();

    // Starts an operation: an empty line and its text in the log.
    void begin(std::string_view text);
    // The address of 1005 (1..254), or nothing after telling the operator.
    bool takeAddress(uint8_t* address);
    int box(std::string_view text);

    ui::Dialog& dialog_;
    WindowLoop& loop_;
    ToolContext context_;
    ToolLog log_;
    SerialPort port_;
    BusExchange exchange_;
    ExchangeRunner runner_;
    std::vector<PortEntry> ports_;
    std::string openName_;
    bool showFrames_ = false;
    bool following_ = false;
    uint8_t counter_ = 0;
    uint8_t followAddress_ = 1;
    uint8_t lastAddress_ = 1;
    std::function<void(uint8_t, bool, const AnswerOutcome&)> answerListener_;
};

// Runs Nelvo's window until it is closed.
struct NelvoOptions {
    std::vector<PortEntry> extraPorts;
    std::string logPath;  // empty: Nelvo.log in the data directory
    std::function<LocalTime()> now;
    std::function<void(ToolWindow&)> onShown;  // once the window is up
};
int runNelvo(ui::Backend& backend, WindowLoop& loop, const NelvoOptions& options);

// An entry for a path the system list lacks (a pseudo-terminal, a link).
PortEntry portEntryForPath(const std::string& path);

}  // namespace bx::bus
