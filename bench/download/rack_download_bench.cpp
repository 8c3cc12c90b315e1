// braxo-cli download of a 1 MiB image into 8 simulated programmers at once
// (-d all) against the same command loading one of them (-d 1), the whole
// command from start to exit, median of the runs of each, alternating in one
// run. Goal: 8 at most 2.5x the time of one; exit status 1 when missed. The
// simulated programmers share the machine's cores with the command.
//
//   rack_download_bench [--runs N]     (default 9)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ping_pong.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "sim/socket_simulator.h"
#include "subprocess.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace bx::usb::test;

constexpr size_t kImage = 1 << 20;
constexpr int kProgrammers = 8;
constexpr double kGoal = 2.5;
constexpr char kModel[] = "R5F100LE";

int failed(const std::string& why) {
    std::fprintf(stderr, "rack_download_bench: %s\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    if (argc == 3 && !std::strcmp(argv[1], "--runs")) runs = std::max(1, std::atoi(argv[2]));

    std::string dir = std::filesystem::temp_directory_path().string() + "/rack-bench-XXXXXX";
    if (!mkdtemp(dir.data())) return failed("no temporary directory");
    const std::string home = dir + "/home", devices = dir + "/devices";
    std::filesystem::create_directories(home);
    for (const char* name : {"bx.ini", "bxchip.cps"})
        std::filesystem::copy_file(bx::programPath(name), home + "/" + name);
    std::string image(kImage, '\0');
    for (size_t i = 0; i < kImage; ++i) image[i] = char(i * 7 + (i >> 12));
    const std::string app = dir + "/app.bin";
    if (bx::writeFileAtomic(app, image) != bx::FileOk) return failed("cannot write " + app);
    const std::vector<std::string> env = environmentWith(
        {{"PARLINK_DEVICE_DIR", devices}, {"PARLINK_USB_IDS", ""}, {"BRAXO_HOME", home}});

    bx::sim::SocketSimulator sim;
    std::string error;
    if (!sim.start(devices, std::vector<bx::sim::ProgrammerConfig>(kProgrammers), &error))
        return failed(error);

    auto timed = [&](const char* devicesArg, double* ms) {
        const auto start = Clock::now();
        const RunResult r = runProgram(
            "braxo-cli", {"download", "--chip", kModel, "-d", devicesArg, app + "@0"}, env, dir);
        *ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return r.status == 0 ? std::string() : r.err + r.out;
    };
    std::vector<double> ones, racks;
    for (int i = 0; i < runs; ++i) {
        double ms = 0;
        std::string problem = timed("1", &ms);
        if (!problem.empty()) return failed("loading one failed:\n" + problem);
        ones.push_back(ms);
        problem = timed("all", &ms);
        if (!problem.empty()) return failed("loading all failed:\n" + problem);
        racks.push_back(ms);
    }
    sim.stop();
    std::filesystem::remove_all(dir);

    const double one = bx::bench::median(ones), rack = bx::bench::median(racks);
    const double ratio = rack / one;
    std::printf("braxo-cli download of a %zu-byte image, whole command, median of %d runs:\n",
                kImage, runs);
    std::printf("  one programmer (-d 1):          %8.1f ms\n", one);
    std::printf("  %d programmers at once (-d all): %8.1f ms\n", kProgrammers, rack);
    std::printf("ratio: %.2f (goal: at most %.1f)\n", ratio, kGoal);
    return ratio <= kGoal ? 0 : 1;
}
