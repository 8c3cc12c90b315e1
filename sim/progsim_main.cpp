// progsim: serves simulated programmers until interrupted (progsim --help).
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <mutex>

#include "link/device_id.h"
#include "platform/clock.h"
#include "platform/own_directory.h"
#include "sim/firmware_dump.h"
#include "sim/progsim_options.h"
#include "sim/project_dump.h"
#include "sim/socket_simulator.h"
#include "usb/device_dir.h"

using namespace bx::sim;

namespace {

// Sends programmers off the bus for the configured away time: every one when no --faulty index was
// given (faultyIndex -1), otherwise only the programmer at that index, matching how
// programmerConfigs limits faults.
void leaveAll(SocketSimulator& sim, const ProgsimOptions& o) {
    for (int i = 0; i < sim.count(); ++i)
        if (o.faultyIndex < 0 || o.faultyIndex == i) sim.leaveBus(i, o.base.awayMs);
}

}  // namespace

int main(int argc, char** argv) {
    ProgsimOptions options;
    std::string error;
    if (!parseProgsimOptions(argc, argv, options, &error)) {
        std::fprintf(stderr, "progsim: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(progsimHelp().c_str(), stdout);
        return 0;
    }
    // An empty --dir falls back to the device directory the USB layer reports, so the sockets
    // appear where a host looks for them.
    if (options.dir.empty()) options.dir = bx::usb::deviceDir();
    // Another user's (or a shared) dump directory would let them redirect
    // what the programmer writes onto files of ours.
    if (!options.dumpDir.empty()) {
        // makeOwnDirectory returns an empty string when the directory is usable and a description
        // of the problem otherwise; a nonempty result ends the program with status 1 before any
        // socket exists.
        std::string problem = bx::makeOwnDirectory(options.dumpDir, bx::DirOwner::User);
        if (!problem.empty()) {
            std::fprintf(stderr, "progsim: --dump: %s\n", problem.c_str());
            return 1;
        }
    }

    // The signals are taken by sigtimedwait below, on this thread only.
    sigset_t signals;
    // Blocking the four signals here, before the simulator starts, makes threads created later
    // inherit the mask, so the signals stay pending until sigtimedwait collects them on this
    // thread instead of taking the default action.
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    SocketSimulator sim;
    if (options.verbose)
        sim.setLog(
            [](const std::string& line) { std::fprintf(stderr, "progsim: %s\n", line.c_str()); });
    if (!options.dumpDir.empty())
        sim.setProjectSink([dir = options.dumpDir, verbose = options.verbose](
                               const std::string& id, const std::vector<uint8_t>& opened) {
            // Programmers accept projects on their own threads: one dump at a
            // time, so the files in dir always belong together.
            static std::mutex dumping;
            std::lock_guard lock(dumping);
            std::string why;
            if (!writeProgrammerDumps(dir, opened, id, &why))
                std::fprintf(stderr, "progsim: dump: %s\n", why.c_str());
            else if (verbose)
                std::fprintf(stderr, "progsim: project of %s written to %s\n", id.c_str(),
                             dir.c_str());
        });
    if (!options.dumpDir.empty())
        sim.setFirmwareSink([dir = options.dumpDir, verbose = options.verbose](
                                const std::string& id, const std::vector<uint8_t>& opened) {
            // As for projects: one firmware dump at a time.
            static std::mutex dumping;
            std::lock_guard lock(dumping);
            std::string why;
            if (!writeFirmwareDump(dir, opened, id, &why))
                std::fprintf(stderr, "progsim: dump: %s\n", why.c_str());
            else if (verbose)
                std::fprintf(stderr, "progsim: firmware of %s written to %s\n", id.c_str(),
                             dir.c_str());
        });
    if (!sim.start(options.dir, programmerConfigs(options), &error)) {
        std::fprintf(stderr, "progsim: %s\n", error.c_str());
        return 1;
    }
    // Prints one line per programmer, socket path then formatted identity, and the flush after the
    // loop lets a process reading stdout see the complete list as soon as every socket is up.
    for (int i = 0; i < sim.count(); ++i) {
        std::string id;
        sim.withCore(i, [&](ProgrammerCore& core) {
            uint8_t identity[kIdentityLength];
            core.identity(identity);
            id = bx::link::formatDeviceId(identity);
        });
        std::printf("%s %s\n", sim.socketPath(i).c_str(), id.c_str());
    }
    std::fflush(stdout);

    // With the default --leave-after of 0, leaveAt stays 0 and the loop simply wakes once a
    // second; otherwise leaveAt holds the absolute steady-clock deadline.
    uint64_t leaveAt = options.leaveAfterMs ? bx::steadyTickMs() + options.leaveAfterMs : 0;
    for (;;) {
        timespec wait{1, 0};
        if (leaveAt) {
            uint64_t now = bx::steadyTickMs();
            uint64_t left = leaveAt > now ? leaveAt - now : 0;
            // The time left becomes the wait: 2500 ms left gives {2, 500000000}. Once the deadline
            // has passed, left is 0 and sigtimedwait returns at once.
            wait = {time_t(left / 1000), long(left % 1000) * 1000000};
        }
        // sigtimedwait returns the signal number, or -1 when the wait times out, which falls
        // through to the deadline check below.
        int s = sigtimedwait(&signals, nullptr, &wait);
        if (s == SIGUSR1) {
            leaveAll(sim, options);
        } else if (s == SIGINT || s == SIGTERM || s == SIGHUP) {
            break;
        } else if (leaveAt && bx::steadyTickMs() >= leaveAt) {
            // Clearing the deadline first makes the scheduled leave happen exactly once; SIGUSR1
            // can still trigger further leaves afterwards.
            leaveAt = 0;
            leaveAll(sim, options);
        }
    }
    // Reached only through SIGINT, SIGTERM or SIGHUP, breaking out of the loop.
    sim.stop();
    return 0;
}
