// nelvo-cli: Nelvo's operations from the command line. The tool window runs
// headless, driven in real time, so the answers, checks and texts are the
// window's own.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bustool/bus_status.h"
#include "bustool/tool_window.h"
#include "bustool/tool_window_ids.h"
#include "bustool/tool_window_template.h"
#include "cli_options.h"
#include "platform/clock.h"
#include "platform/headless_loop.h"
#include "platform/text.h"
#include "ui/headless/headless_backend.h"

namespace {

using namespace bx;
using namespace bx::bus;
using namespace bx::bus::cli;

constexpr int kFollowGiveUp = 5;  // failed status reads in a row end --follow

int listPortsCommand() {
    std::string why;
    // A reason from the enumeration is printed, but whatever ports came back are still listed, and
    // the command exits 0 even when none are found.
    const std::vector<PortEntry> ports = enumeratePorts(false, &why);
    if (!why.empty()) std::fprintf(stderr, "nelvo-cli: %s\n", why.c_str());
    for (const PortEntry& p : ports)
        std::printf("%s\t%s\t%s%s\n", p.path.c_str(), p.portName.c_str(), p.friendlyName.c_str(),
                    p.isUsb ? "\tUSB" : "");
    if (ports.empty()) std::fprintf(stderr, "nelvo-cli: no serial ports found\n");
    return 0;
}

// Handles the window's messages and moves its timers with real time until
// done() holds.
void drive(HeadlessLoop& loop, const std::function<bool()>& done) {
    // Each pass advances the loop's timers by the real time elapsed since the previous pass, so
    // the window's timers keep to wall time however long a pump takes.
    uint64_t last = steadyTickMs();
    while (!done()) {
        loop.pumpFor(10);
        const uint64_t now = steadyTickMs();
        loop.advance(now - last);
        last = now;
    }
}

class ProgressBar {
  public:
    void show(int percent) {
        // Values above 100 are capped, and a percentage already shown prints nothing, so repeated
        // polls at the same percentage do not redraw.
        if (percent > 100) percent = 100;
        if (percent == shown_) return;
        shown_ = percent;
        // E.g. 55% fills 55 * 40 / 100 = 22 of the 40 cells.
        const int width = 40, filled = percent * width / 100;
        // The carriage return brings the cursor back to the start of the line so each draw
        // overwrites the last; the bar goes to stderr, leaving stdout for log lines.
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(width - filled), '.').c_str(), percent);
        std::fflush(stderr);
    }
    void end() {
        // A newline is written only while a bar is on screen (shown_ is -1 when none is).
        if (shown_ >= 0) std::fprintf(stderr, "\n");
        shown_ = -1;
    }

  private:
    int shown_ = -1;
};

int run(const CliOptions& o) {
    HeadlessLoop loop;
    ui::HeadlessBackend backend;
    // Set by any message box the window raises; every box is answered OK and is taken to mean the
    // input was refused.
    bool boxShown = false;
    backend.setMessageBoxHandler([&](const ui::MessageBoxRecord& box) {
        std::fprintf(stderr, "nelvo-cli: %s\n", box.text.c_str());
        boxShown = true;
        return ui::IdOk;
    });
    std::unique_ptr<ui::Dialog> dialog = backend.createDialog(toolWindowTemplate(), nullptr);
    // The cast relies on the headless backend creating HeadlessDialog, which provides click and
    // typeText.
    auto& d = static_cast<ui::HeadlessDialog&>(*dialog);
    d.setVisible(true);

    ToolContext context;
    context.backend = &backend;
    // A named port is added to the window's list, so a path the system does not enumerate can
    // still be selected.
    if (!o.port.empty()) context.extraPorts.push_back(portEntryForPath(o.port));
    ToolWindow window(d, loop, context);

    ProgressBar bar;
    bool failed = false;
    bool sawFailure = false;  // also the broadcast start, which gets no answer
    int failedPolls = 0;
    std::optional<uint8_t> finalStatus;
    window.log().setListener([&](std::string_view text, LogColour) {
        if (text == "操作失败!!") sawFailure = true;
        // The six bytes compared are the UTF-8 prefix of the window's percentage line; with
        // --follow those lines go to the bar instead of stdout.
        if (o.follow && text.substr(0, 6) == "完成") return;  // shown as the bar
        // Any other line first ends the bar, so the bar does not overwrite it.
        bar.end();
        // Model and file names come from the bus: no control characters reach the terminal.
        std::printf("%s\n", escapeControls(text).c_str());
        std::fflush(stdout);
    });
    window.setAnswerListener([&](uint8_t command, bool nothing, const AnswerOutcome& out) {
        if (nothing || !out.positive) {
            // A failed status poll while the window follows counts toward giving up instead of
            // failing the run; any other missing or negative answer fails it.
            failed = failed || command != kCmdReadStatus || !window.following();
            failedPolls = window.following() ? failedPolls + 1 : 0;
            return;
        }
        // A positive answer ends the run of failed polls.
        failedPolls = 0;
        if (out.percent) bar.show(*out.percent);
        if (out.status) finalStatus = out.status;
    });
    window.initDialog();

    int index = -1;
    // Without -p the last listed port is chosen; with -p, the entry whose path matches.
    for (size_t i = 0; i < window.ports().size(); ++i)
        if (o.port.empty() || window.ports()[i].path == o.port) index = int(i);
    if (index < 0) {
        std::fprintf(stderr, "nelvo-cli: no serial port found; name one with -p PORT\n");
        return 1;
    }
    dialog->setCurrentIndex(kPortList, index);
    // The port is opened through the window's own button; a failed click, or a port still closed
    // afterwards, ends the run with status 1.
    if (!d.click(kOpenButton) || !window.portOpen()) return 1;
    dialog->setText(kAddressEdit, std::to_string(o.address));
    if (o.showFrames && !d.click(kShowFramesCheck)) return 1;

    bool clicked = false;
    switch (o.command) {
        case Command::Status:
            // The window reads the status only while following programming;
            // a single read shows the last status.
            clicked =
                window.sendBusCommand(uint8_t(o.address), kCmdReadStatus, nullptr, 0, 8, 3000);
            break;
        case Command::Program:
            dialog->setChecked(kBroadcastCheck, o.broadcast);
            clicked = d.click(kProgramButton);
            break;
        case Command::Config:
            clicked = d.click(kReadConfigButton);
            break;
        case Command::Sum:
            clicked = d.click(kCodeSumButton);
            break;
        case Command::TargetSum:
            clicked = d.click(kTargetSumButton);
            break;
        case Command::SetAddress:
            // set-address puts N into the same edit that held the -a address.
            dialog->setText(kAddressEdit, std::to_string(o.newAddress));
            clicked = d.click(kSetAddressButton);
            break;
        case Command::IdUpdate:
            dialog->setText(kUpdateValueEdit, o.hex);
            clicked = d.click(kUpdateIdButton);
            break;
        case Command::IdSet:
            // Each step runs only if the previous one succeeded and raised no box, so a refused
            // value stops before the button is clicked.
            clicked = d.typeText(kIdValueEdit, o.hex) && !boxShown &&
                      d.typeText(kIdAddressEdit, o.at) && !boxShown && d.click(kSetIdButton);
            break;
        case Command::IdClear:
            clicked = d.click(kClearIdButton);
            break;
        case Command::Ports:
            break;
    }
    // Checked before the click result, so refused input exits with 2, as the usage text states.
    if (boxShown) return 2;  // the window refused the input
    if (!clicked) return 1;

    // Waits until no exchange is busy and no file-name read is pending, since a configuration read
    // continues with the file name; with --follow it also waits until following ends or five polls
    // in a row have failed.
    drive(loop, [&] {
        if (window.busy() || loop.timerActive(kTimerReadFileName)) return false;
        return !o.follow || !window.following() || failedPolls >= kFollowGiveUp;
    });
    bar.end();
    if (o.follow) {
        // Still following here means the wait ended on failed polls.
        if (window.following()) {
            std::fprintf(stderr, "nelvo-cli: the programmer stopped answering\n");
            return 1;
        }
        // Success needs no failed answer, a final status that was recorded, and a status that is a
        // success code.
        return !failed && finalStatus && statusIsSuccess(*finalStatus) ? 0 : 1;
    }
    // Without --follow, any failed answer or the window's failure line gives status 1.
    return failed || sawFailure ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // --help or -h anywhere prints the usage text before any parsing.
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(kCliUsage, stdout);
            return 0;
        }
    CliOptions options;
    std::string why;
    if (!parseCliOptions(args, &options, &why)) {
        std::fprintf(stderr, "nelvo-cli: %s\n%s", why.c_str(), kCliUsage);
        // Usage errors exit with 2, printing the reason and then the usage text.
        return 2;
    }
    // Listing ports needs neither the window nor an open port.
    if (options.command == Command::Ports) return listPortsCommand();
    return run(options);
}
