// braxo-cli download of a 4 MiB image to one simulated programmer against
// the bare ping-pong of the same exchanges (ping_pong.h), median of 15 runs
// each, alternating in one run. Measured:
//   - the download job as braxo-cli runs it (runDownloadJob on the calling
//     thread, its messages drawn by the command's JobReport as on a
//     terminal): goal at most 1.5x the ping-pong;
//   - for comparison, the same job on a worker thread whose every message
//     waits for the headless window loop's thread, as braxo-cli ran it before;
//   - for information, the whole command as an operator runs it (process
//     start, chip database, plug-in defaults, image, sealing and the job).
// Exit status 1 when the goal is missed.
//
//   cli_download_bench [--runs N]     (default 15)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/download_job.h"
#include "cli/job_report.h"
#include "command_home.h"
#include "link/frames.h"
#include "link/jobs.h"
#include "link/usb_port.h"
#include "ping_pong.h"
#include "platform/headless_loop.h"
#include "sealed_data.h"
#include "sim/socket_simulator.h"
#include "subprocess.h"
#include "usb/parlink.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace bx::usb::test;

constexpr size_t kImage = 4 << 20;
constexpr size_t kProject = kImage + bx::sim::test::kOneBlockProjectOverhead;
constexpr size_t kPiece = 2048;
constexpr double kGoal = 1.5;
constexpr char kModel[] = "R5F100LE";

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int failed(const std::string& why) {
    std::fprintf(stderr, "cli_download_bench: %s\n", why.c_str());
    return 2;
}

// The job as braxo-cli runs it; ms, negative when not verified.
double timeCliJob(bx::link::UsbPort& port, FILE* screen) {
    std::vector<uint8_t> project = bx::sim::test::sealedProject(port.deviceId, kProject);
    bx::cli::JobReport report(screen, true);
    const auto start = Clock::now();
    if (!bx::cli::runDownloadJob(port, std::move(project), [&](uintptr_t kind, intptr_t value) {
            report.message(kind, value);
        }))
        return -1;
    const double ms = msSince(start);
    return report.succeeded() ? ms : -1;
}

// The job on a worker thread reporting through the headless window loop.
double timeWindowLoopJob(bx::link::UsbPort& port, FILE* screen) {
    std::vector<uint8_t> project = bx::sim::test::sealedProject(port.deviceId, kProject);
    bx::cli::JobReport report(screen, true);
    bx::HeadlessLoop loop;
    loop.setHandler(bx::MsgJob, [&](uintptr_t kind, intptr_t value) -> intptr_t {
        report.message(kind, value);
        return 0;
    });
    const auto start = Clock::now();
    if (!bx::link::startUsbJob(loop, port, std::move(project), bx::link::JobDownload)) return -1;
    while (!report.ended()) loop.runUntil([&] { return report.ended(); }, 1000);
    const double ms = msSince(start);
    bx::link::waitForJobs();
    return report.succeeded() ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    if (argc == 3 && !std::strcmp(argv[1], "--runs")) runs = std::max(1, std::atoi(argv[2]));

    bx::bench::CommandHome place;
    std::string error;
    if (!bx::bench::makeCommandHome("cli-bench", kImage, &place, &error)) return failed(error);
    const std::string &dir = place.dir, &devices = place.devices, &app = place.image;
    setenv("PARLINK_DEVICE_DIR", devices.c_str(), 1);
    setenv("PARLINK_USB_IDS", "", 1);
    FILE* screen = std::fopen("/dev/null", "w");
    if (!screen) return failed("cannot open /dev/null");

    bx::sim::SocketSimulator sim;
    std::vector<bx::sim::ProgrammerConfig> programmers(1);
    programmers[0].pieceSize = kPiece;
    if (!sim.start(devices, programmers, &error)) return failed(error);
    uint8_t id[16];
    sim.withCore(0, [&](bx::sim::ProgrammerCore& core) { core.identity(id); });
    const std::vector<uint8_t> sealed = bx::sim::test::sealedProject(id, kProject);
    const std::vector<bx::bench::Exchange> exchanges =
        bx::bench::downloadExchanges(kProject, kPiece);

    std::vector<double> pingPongs, jobs, windowJobs, commands;
    for (int i = 0; i < runs; ++i) {
        const double pingPong = bx::bench::timePingPong(exchanges, id, sealed);
        if (pingPong < 0) return failed("the ping-pong peer refused the project");
        pingPongs.push_back(pingPong);

        {
            bx::link::UsbPort port(FreeDevList);
            DevNode* head = nullptr;
            if (GetOnlineDevList(&head) != 1) return failed("the programmer is not listed");
            port.attach(GetDevFromDevList(head, 0));
            const double job = timeCliJob(port, screen);
            const double windowJob = timeWindowLoopJob(port, screen);
            if (job < 0 || windowJob < 0) return failed("a download job failed");
            jobs.push_back(job);
            windowJobs.push_back(windowJob);
        }

        const auto start = Clock::now();
        const RunResult r =
            runProgram("braxo-cli", {"download", "--chip", kModel, app + "@0"}, place.env, dir);
        if (r.status != 0) return failed("braxo-cli download failed:\n" + r.err);
        commands.push_back(msSince(start));
    }
    sim.stop();
    std::fclose(screen);

    const double pingPong = bx::bench::median(pingPongs);
    const double job = bx::bench::median(jobs);
    const double ratio = job / pingPong;
    std::printf("braxo-cli download of a %zu-byte project (%zu exchanges), median of %d runs:\n",
                kProject, exchanges.size(), runs);
    std::printf("  bare SEQPACKET ping-pong, project check:        %8.1f ms\n", pingPong);
    std::printf("  braxo-cli's download job, report as on a tty:   %8.1f ms\n", job);
    std::printf("  the same through a window thread (before):      %8.1f ms (ratio %.2f)\n",
                bx::bench::median(windowJobs), bx::bench::median(windowJobs) / pingPong);
    std::printf("  whole command, start to exit (information):     %8.1f ms (ratio %.2f)\n",
                bx::bench::median(commands), bx::bench::median(commands) / pingPong);
    std::printf("ratio: %.2f (goal: at most %.1f)\n", ratio, kGoal);
    return ratio <= kGoal ? 0 : 1;
}
