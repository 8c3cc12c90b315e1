// bussim: programmers on an RS-485 bus behind a pseudo-terminal, for trying
// Nelvo and nelvo-cli without hardware.
#include <errno.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bus/pty_bus.h"
#include "bustool/bus_frame.h"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: bussim [--link PATH] [--baud N] [--program-time MS] [-v]\n"
                 "              [--programmer ADDR[,key=value...]]...\n"
                 "Prints the pseudo-terminal's path and answers on it until stopped.\n"
                 "  --link PATH        also make PATH a symlink to the terminal\n"
                 "  --baud N           line speed the answers are paced at (default 4800,\n"
                 "                     0 answers at once)\n"
                 "  --program-time MS  how long a programming run takes (default 3000)\n"
                 "  -v                 print every frame and answer on stderr\n"
                 "  --programmer ADDR[,key=value...]  a programmer (default: one at address 1)\n"
                 "     keys: model=NAME file=NAME counter=N sum=HEX target-sum=HEX\n"
                 "           end=STATUS (the code a run ends with, default 12) slow=MS\n"
                 "           fault=F, F one of silent, wrong-command, short, no-file-name,\n"
                 "           silent-file-name (several joined with +)\n");
}

bool number(const char* text, unsigned long max, unsigned* out) {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *end || errno || v > max) return false;
    *out = unsigned(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bx::bussim;
    std::string link;
    unsigned baud = 4800, programMs = 3000;
    bool verbose = false;
    std::vector<SimProgrammer> programmers;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--link" && hasValue) {
            link = argv[++i];
        } else if (a == "--baud" && hasValue) {
            if (!number(argv[++i], 1000000, &baud)) {
                std::fprintf(stderr, "bussim: bad --baud '%s'\n", argv[i]);
                return 2;
            }
        } else if (a == "--program-time" && hasValue) {
            if (!number(argv[++i], 3600000, &programMs)) {
                std::fprintf(stderr, "bussim: bad --program-time '%s'\n", argv[i]);
                return 2;
            }
        } else if (a == "--programmer" && hasValue) {
            SimProgrammer p;
            std::string why;
            if (!parseProgrammer(argv[++i], &p, &why)) {
                std::fprintf(stderr, "bussim: --programmer %s: %s\n", argv[i], why.c_str());
                return 2;
            }
            programmers.push_back(p);
        } else if (a == "-v") {
            verbose = true;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "bussim: unknown option '%s'\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (programmers.empty()) programmers.push_back(SimProgrammer{});

    // Wait for the stop signal in main; the bus thread must not see it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    PtyBus bus(BusModel(programmers, programMs), baud);
    if (verbose)
        bus.setTrace([](const Bytes& in, const std::optional<Bytes>& out) {
            const std::string req = bx::bus::hexText(in.data(), in.size());
            const std::string ans = out ? bx::bus::hexText(out->data(), out->size()) : "-";
            std::fprintf(stderr, "bussim: %s-> %s\n", req.c_str(), ans.c_str());
        });
    std::string why;
    if (!bus.start(&why, link)) {
        std::fprintf(stderr, "bussim: %s\n", why.c_str());
        return 1;
    }
    std::printf("%s\n", bus.path().c_str());
    std::fflush(stdout);
    for (const SimProgrammer& p : programmers)
        std::fprintf(stderr, "bussim: programmer at address %d: %s, %s, counter %d\n", p.address,
                     p.model.c_str(), p.fileName.c_str(), p.counter);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    bus.stop();
    return 0;
}
