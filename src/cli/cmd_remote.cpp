// braxo-cli remote search: finds the PCs on the network that run the
// program, as the window's remote button does, and lists them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/headless_loop.h"
#include "remote/discovery.h"
#include "remote/net_endpoint.h"

namespace bx::cli {

namespace {

const char kUsage[] =
    "usage: braxo-cli remote search [--seconds N]\n"
    "\n"
    "Searches the local network for PCs running Braxo (the clients), as the\n"
    "window's remote button does: a search broadcast every 5 seconds, five in\n"
    "all, and the search is over after 25 seconds (--seconds N ends it after N\n"
    "seconds, 1 to 25). Clients that announce themselves to this PC are found\n"
    "too. Prints one line per client found:\n"
    "  number  address  name  (search reply | announcement)\n"
    "The search texts go to stderr. Exit status 0 when at least one client was\n"
    "found, 1 when none, 2 on bad usage.\n";

// Every usage error exits with status 2 and quotes the offending argument.
int usageError(const char* what, const char* arg) {
    std::fprintf(stderr, "braxo-cli remote: %s '%s' (see braxo-cli remote --help)\n", what, arg);
    return 2;
}

// Runs one search for at most `seconds` of real time, then prints each client found. Returns 0 if
// any was found, else 1.
int runSearch(int seconds) {
    HeadlessLoop loop;
    remote::NetEndpoint endpoint;
    // Announcements arrive on the discovery port; when a window on this PC
    // holds it, search replies still come back to a port of our own.
    if (!endpoint.open(remote::kDiscoveryPort) && !endpoint.open(0)) {
        std::fprintf(stderr, "braxo-cli remote: no UDP socket: %s\n", std::strerror(errno));
        return 1;
    }
    remote::DiscoveryHooks hooks;
    // string_view is not null-terminated, so the text is printed with an explicit length.
    hooks.log = [](std::string_view text) {
        std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    };
    remote::Discovery discovery(loop, endpoint, hooks);
    // Every datagram the loop receives is handed to the discovery logic, with an empty second
    // argument.
    remote::setNetworkHandler(
        loop, [&](const remote::NetDatagram& d) { discovery.handleDatagram(d, ""); });
    endpoint.startReceiver(remote::kDiscoveryPort, loop);
    discovery.startSearch();
    // The virtual clock follows real time, so the search timer fires every 5 s.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    uint64_t advanced = 0;
    // The loop ends when discovery stops searching on its own or when the --seconds deadline
    // passes, whichever comes first.
    while (discovery.searching() && std::chrono::steady_clock::now() < end) {
        loop.pumpFor(50);
        auto elapsed = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
        // Only the new real milliseconds are added, so the virtual clock's total equals real
        // elapsed time. For example, elapsed 1230 with advanced 1180 moves it by 50.
        if (elapsed > advanced) {
            loop.advance(elapsed - advanced);
            advanced = elapsed;
        }
    }
    // Reached when the deadline cut the search short; the clients found so far are kept for
    // printing.
    if (discovery.searching()) discovery.stopSearchKeepingList();
    endpoint.close();
    int number = 0;
    for (const remote::FoundClient& c : discovery.found()) {
        std::printf("%d  %s  %s  %s\n", ++number, remote::dottedAddress(c.address.ip).c_str(),
                    c.name.c_str(),
                    c.how == remote::kFoundBySearch ? "search reply" : "announcement");
    }
    return number > 0 ? 0 : 1;
}

}  // namespace

int runRemote(int argc, char** argv) {
    // With no subcommand, the usage goes to stderr as an error (exit 2). An explicit help flag
    // prints it to stdout (exit 0).
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "search") != 0) return usageError("unknown subcommand", argv[1]);
    int seconds = 25;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--seconds")) {
            if (i + 1 >= argc) return usageError("--seconds needs a number", argv[i]);
            char* end = nullptr;
            // Rejects an empty value, trailing characters and anything outside 1 to 25. For
            // example, "10s" leaves end on 's' and fails.
            long n = std::strtol(argv[++i], &end, 10);
            if (!*argv[i] || *end || n < 1 || n > 25)
                return usageError("--seconds takes 1 to 25, not", argv[i]);
            seconds = int(n);
            continue;
        }
        return usageError("unexpected argument", argv[i]);
    }
    return runSearch(seconds);
}

}  // namespace bx::cli
