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
#include <string>
#include <vector>

#include "command_home.h"
#include "ping_pong.h"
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

    bx::bench::CommandHome place;
    std::string error;
    if (!bx::bench::makeCommandHome("rack-bench", kImage, &place, &error)) return failed(error);

    bx::sim::SocketSimulator sim;
    if (!sim.start(place.devices, std::vector<bx::sim::ProgrammerConfig>(kProgrammers), &error))
        return failed(error);

    auto timed = [&](const char* devicesArg, double* ms) {
        const auto start = Clock::now();
        const RunResult r = runProgram(
            "braxo-cli", {"download", "--chip", kModel, "-d", devicesArg, place.image + "@0"},
            place.env, place.dir);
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

    const double one = bx::bench::median(ones), rack = bx::bench::median(racks);
    const double ratio = rack / one;
    std::printf("braxo-cli download of a %zu-byte image, whole command, median of %d runs:\n",
                kImage, runs);
    std::printf("  one programmer (-d 1):          %8.1f ms\n", one);
    std::printf("  %d programmers at once (-d all): %8.1f ms\n", kProgrammers, rack);
    std::printf("ratio: %.2f (goal: at most %.1f)\n", ratio, kGoal);
    return ratio <= kGoal ? 0 : 1;
}
