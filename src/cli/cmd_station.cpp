// braxo-cli station: the client of remote sessions without a window, for a
// PC beside the programmers of a production line. It runs the main window's
// logic on the headless backend, so searches, connect requests and the
// session are served by the same code as in Braxo; the connect question is
// answered from the list of allowed addresses and the log goes to stdout.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "app/main_window_template.h"
#include "app/parlink_library.h"
#include "app/remote_settings.h"
#include "app/version.h"
#include "cli/station_options.h"
#include "link/jobs.h"
#include "platform/clock.h"
#include "platform/headless_loop.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "remote/net_endpoint.h"
#include "ui/headless/headless_backend.h"

namespace bx::cli {

namespace {

const char kUsage[] =
    "usage: braxo-cli station [--name NAME] [--server ADDR]\n"
    "                         (--accept-from ADDR[/BITS]... | --accept-any)\n"
    "\n"
    "Serves the programmers attached to this PC to Braxo windows and\n"
    "'braxo-cli download --remote' on other PCs, without a window: it answers\n"
    "their searches, accepts connect requests from the allowed addresses only\n"
    "(others are refused) and then does what the server drives (attach a\n"
    "programmer, download a project, update the firmware, chat), as Braxo's\n"
    "window does as a remote client. Every log line goes to stdout. It runs\n"
    "until SIGINT or SIGTERM; a server in a session is told first.\n"
    "\n"
    "  --name NAME          the name servers see in their search (default: the\n"
    "                       CUSTOMERNAME of bx.ini, else this PC's host name)\n"
    "  --server ADDR        announce this station to the server at ADDR every\n"
    "                       3 seconds, so it is found across routers\n"
    "  --accept-from ADDR[/BITS]  accept connect requests from this address or\n"
    "                       network (e.g. 192.168.1.20, 10.1.0.0/16); repeatable\n"
    "  --accept-any         accept connect requests from every address\n"
    "\n"
    "Needs UDP ports 7730 (searches, connect requests) and 7731 (the session)\n"
    "open to the servers; no other Braxo window or station may run on this PC.\n"
    "Exit status 0 after a signal, 1 when the station cannot start, 2 on bad\n"
    "usage.\n";

constexpr unsigned kSliceMs = 50;           // real time between two moves of the loop's clock
constexpr uint64_t kRecordsKeptMs = 60000;  // message box records are dropped this often

volatile sig_atomic_t endRequested = 0;

void onSignal(int) {
    endRequested = 1;
}

int usageError(const std::string& why) {
    std::fprintf(stderr, "braxo-cli station: %s (see --help)\n", escapeControls(why).c_str());
    return 2;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "braxo-cli station: %s\n", escapeControls(why).c_str());
    return 1;
}

void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "BRAXO STATION";
    return name;
}

std::string allowedText(const StationOptions& o) {
    if (o.acceptAny) return "every address";
    std::string text;
    for (const AddressRange& r : o.acceptFrom)
        text += (text.empty() ? "" : ", ") + formatAddressRange(r);
    return text;
}

}  // namespace

int runStation(int argc, char** argv) {
    StationOptions o;
    std::string problem;
    if (!parseStationOptions(argc, argv, &o, &problem)) return usageError(problem);
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // The discovery port is the station's whole reachability: a second
    // station or a window on this PC would take the searches.
    {
        remote::NetEndpoint probe;
        if (!probe.open(remote::kDiscoveryPort))
            return fail(
                "UDP port 7730 is in use: a Braxo window or another station runs on "
                "this PC (" +
                std::string(std::strerror(errno)) + ")");
    }

    app::MainWindowContext context;
    std::string why;
    if (!app::loadParlink("", &context.parlink, &why)) return fail(why);
    context.dataDir = dataDir();
    context.buildDate = app::buildDate();
    context.buildTime = app::buildTime();
    ui::HeadlessBackend backend;
    context.backend = &backend;
    // Message boxes have nobody to read them: their texts go to the log lines.
    backend.setMessageBoxHandler([](const ui::MessageBoxRecord& box) {
        line("[" + box.caption + "] " + box.text);
        return box.kind == ui::MessageBoxKind::YesNo ? ui::IdNo : ui::IdOk;
    });
    HeadlessLoop loop(steadyTickMs());
    std::unique_ptr<ui::Dialog> dialog = backend.createDialog(app::mainWindowTemplate(), nullptr);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    int status = 0;
    {
        app::MainWindow window(*dialog, loop, context);
        // A text of several lines (the programmer information) as several lines.
        window.log().setMirror([](std::string_view text, app::LogColour) {
            size_t at = 0;
            while (at <= text.size()) {
                size_t end = text.find_first_of("\r\n", at);
                if (end == std::string_view::npos) end = text.size();
                if (end > at) line(escapeControls(text.substr(at, end - at)));
                at = end + 1;
            }
        });
        window.hooks.acceptConnect = [&o](uint32_t ip) {
            const bool allowed = o.acceptAny || anyRangeHolds(o.acceptFrom, ip);
            if (!allowed)
                line("connect request from " + remote::dottedAddress(ip) +
                     " refused: not an allowed address");
            return allowed;
        };
        dialog->setVisible(true);
        if (!window.initDialog()) {
            status = fail("the settings in " + dataPath("bx.ini") + " cannot be read");
        } else {
            // The command line decides what the station tells the network.
            if (!o.name.empty())
                window.remote.customerName = o.name;
            else if (window.remote.customerName.empty())
                window.remote.customerName =
                    std::string(app::truncateGbk(hostName(), app::kCustomerNameMax));
            window.remote.address = o.server;
            window.remote.addressConfigured = !o.server.empty();
            line("station \"" + window.remote.customerName + "\" ready; connect requests from " +
                 allowedText(o) + (o.server.empty() ? "" : "; announcing to " + o.server));

            // The loop's clock follows the real one.
            uint64_t last = steadyTickMs(), recordsAt = last;
            while (!endRequested) {
                loop.pumpFor(kSliceMs);
                const uint64_t now = steadyTickMs();
                loop.advance(now - last);
                last = now;
                if (now - recordsAt >= kRecordsKeptMs) {
                    backend.clearRecords();
                    recordsAt = now;
                }
            }
            line("station ending");
            // A server in a session hears of the end first.
            if (window.hooks.closing) window.hooks.closing();
            // A job on a programmer finishes first (the programmer is left
            // sound); every job ends by its own time limits.
            while (window.busy || link::jobsRunning() > 0) {
                loop.pumpFor(kSliceMs);
                const uint64_t now = steadyTickMs();
                loop.advance(now - last);
                last = now;
            }
        }
    }
    link::waitForJobs();
    app::unloadParlink(&context.parlink);
    return status;
}

}  // namespace bx::cli
