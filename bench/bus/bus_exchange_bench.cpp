// How long an operation of Nelvo's window takes against a simulated
// programmer at 4800 baud, from the click to the handled answer, against the
// time the bytes need on the line. Median of --runs N (default 15).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bus/pty_bus.h"
#include "bustool/tool_window.h"
#include "bustool/tool_window_ids.h"
#include "bustool/tool_window_template.h"
#include "platform/clock.h"
#include "platform/headless_loop.h"
#include "ui/headless/headless_backend.h"

namespace {

using namespace bx;
using namespace bx::bus;

// One button press to time: requestBytes plus answerBytes give the line time, and endPauseMs is
// added to the goal for an answer that only ends after a quiet pause.
struct Operation {
    const char* name;
    int button;
    size_t requestBytes, answerBytes;
    unsigned endPauseMs;  // an answer of unknown length ends after this pause
};

// Each byte costs 10 bit times at 4800 baud, so the code checksum's 4 + 8 = 12 bytes take 12 * 10
// * 1000 / 4800 = 25 ms.
double lineMs(size_t bytes) {
    return double(bytes) * 10 * 1000 / 4800;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            // A count atoi cannot read gives 0 and is raised to 1; any other argument prints the
            // usage and exits with 2.
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bus_exchange_bench [--runs N]\n");
            return 2;
        }
    }
    bussim::SimProgrammer p;
    p.model = "UPD78F0500";
    bussim::PtyBus bus(bussim::BusModel({p}, 1000), 4800);
    std::string why;
    if (!bus.start(&why)) {
        std::fprintf(stderr, "bus_exchange_bench: %s\n", why.c_str());
        return 1;
    }
    HeadlessLoop loop;
    ui::HeadlessBackend backend;
    auto dialog = backend.createDialog(toolWindowTemplate(), nullptr);
    auto& d = static_cast<ui::HeadlessDialog&>(*dialog);
    d.setVisible(true);
    ToolContext context;
    // With no ports listed by the system, the pty's path in extraPorts is the only port the window
    // can open.
    context.listPorts = [] { return std::vector<PortEntry>{}; };
    context.extraPorts = {portEntryForPath(bus.path())};
    ToolWindow window(d, loop, context);
    window.initDialog();
    if (!d.click(kOpenButton) || !window.portOpen()) return 1;

    const Operation operations[] = {
        {"code checksum (4 + 8 bytes)", kCodeSumButton, 4, 8, 0},
        {"clear ID (12 + 4 bytes)", kClearIdButton, 12, 4, 0},
        {"model read (4 + 15 bytes, ends on the pause)", kReadConfigButton, 4, 15,
         SerialPort::kIntervalMs},
    };
    const double allowanceMs = 10;
    bool met = true;
    std::printf("operation                                       line ms  median ms  goal ms\n");
    for (const Operation& op : operations) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            const uint64_t start = steadyTickMs();
            if (!d.click(op.button)) return 1;
            // The click's time runs until the window is no longer busy or the 20000 limit of
            // runUntil passes, and a run that hits the limit is still recorded.
            loop.runUntil([&] { return !window.busy(); }, 20000);
            times.push_back(double(steadyTickMs() - start));
            loop.killTimer(kTimerReadFileName);  // the file name read is not measured
        }
        std::sort(times.begin(), times.end());
        // After sorting, index size / 2 is the middle of an odd count (index 7 of 15) and the
        // upper middle of an even one.
        const double median = times[times.size() / 2];
        const double line = lineMs(op.requestBytes + op.answerBytes);
        // Code checksum example: 25 ms of line time + 0 pause + 10 ms allowance = 35 ms goal.
        const double goal = line + op.endPauseMs + allowanceMs;
        met = met && median <= goal;
        std::printf("%-46s %8.1f %10.1f %8.1f%s\n", op.name, line, median, goal,
                    median <= goal ? "" : "  MISSED");
    }
    std::printf(
        "goal: the tool adds at most %.0f ms to the line time (and the pause that ends an "
        "answer of unknown length)\n",
        allowanceMs);
    // Exits with 1 when any single operation's median missed its goal.
    return met ? 0 : 1;
}
