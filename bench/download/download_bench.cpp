// A download job (type 196) of a 4 MiB buffer to one simulated programmer in
// 2048-byte pieces, end to end: startUsbJob, the job's worker thread running
// the stream procedure, the UsbPort, Parlink's path family and the simulated
// programmer, against a bare ping-pong of the same number and sizes of
// messages over the same kind of socket (AF_UNIX SOCK_SEQPACKET) between two
// threads, whose peer checks the sealed project before its verdict as the
// programmer does. Prints both times and their ratio (goal: at most 1.5); exit
// status 1 when the goal is missed.
//
// The job's window messages are handled on the worker's thread, so the ratio
// measures what the host adds to a transfer. For information the job also
// runs against the headless window loop, where each of the 2049 progress
// messages waits for a switch to the window thread and back.
//
//   download_bench [--runs N]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/frames.h"
#include "link/jobs.h"
#include "link/usb_port.h"
#include "ping_pong.h"
#include "platform/headless_loop.h"
#include "sealed_data.h"
#include "sim/socket_simulator.h"
#include "usb/parlink.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLength = 4 << 20;
constexpr int kPiece = 2048;
constexpr double kGoal = 1.5;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A window side that handles each job message on the sending thread, as
// Braxo's window thread would but without the thread switch.
class DirectWindow : public bx::WindowLoop {
  public:
    void setHandler(unsigned, bx::MessageHandler) override {}
    intptr_t send(unsigned, uintptr_t kind, intptr_t) override {
        std::lock_guard lock(mutex_);
        succeeded_ = succeeded_ || kind == 15;
        if (kind == 14) {
            ended_ = true;
            endedCv_.notify_all();
        }
        return 0;
    }
    void post(unsigned msg, uintptr_t kind, intptr_t value) override { send(msg, kind, value); }
    void processPending() override {}
    void setTimer(int, unsigned, bx::TimerHandler) override {}
    void killTimer(int) override {}
    bool timerActive(int) const override { return false; }
    uint64_t tickMs() const override { return 0; }
    bool onWindowThread() const override { return true; }

    // Waits for message 14; true when the job succeeded.
    bool waitForEnd() {
        std::unique_lock lock(mutex_);
        endedCv_.wait(lock, [&] { return ended_; });
        return succeeded_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable endedCv_;
    bool ended_ = false, succeeded_ = false;
};

// A project of kLength bytes sealed for the programmer, which checks it
// before its verdict.
std::vector<uint8_t> project(const bx::link::UsbPort& port) {
    return bx::sim::test::sealedProject(port.deviceId, kLength);
}

// One download job with the window side on the worker's thread; its time in
// ms, negative when it failed.
double timeJob(bx::link::UsbPort& port) {
    DirectWindow window;
    std::vector<uint8_t> buffer = project(port);
    auto start = Clock::now();
    if (!bx::link::startUsbJob(window, port, std::move(buffer), bx::link::JobDownload)) return -1;
    bool ok = window.waitForEnd();
    double ms = msSince(start);
    bx::link::waitForJobs();
    return ok ? ms : -1;
}

// The same with the headless window loop, which hands every message to its
// own thread and waits for it (2049 progress messages: one per piece).
double timeJobWithWindowThread(bx::link::UsbPort& port) {
    bx::HeadlessLoop loop;
    bool ended = false, succeeded = false;
    loop.setHandler(bx::MsgJob, [&](uintptr_t kind, intptr_t) -> intptr_t {
        succeeded = succeeded || kind == 15;
        ended = ended || kind == 14;
        return 0;
    });
    std::vector<uint8_t> buffer = project(port);
    auto start = Clock::now();
    if (!bx::link::startUsbJob(loop, port, std::move(buffer), bx::link::JobDownload)) return -1;
    loop.runUntil([&] { return ended; }, 120000);
    double ms = msSince(start);
    bx::link::waitForJobs();
    return succeeded ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    if (argc == 3 && !std::strcmp(argv[1], "--runs")) runs = std::max(1, std::atoi(argv[2]));

    std::string dir = std::filesystem::temp_directory_path().string() + "/parlink-bench-XXXXXX";
    if (!mkdtemp(dir.data())) return 2;
    setenv("PARLINK_DEVICE_DIR", dir.c_str(), 1);
    bx::sim::SocketSimulator sim;
    std::string error;
    std::vector<bx::sim::ProgrammerConfig> programmers(1);
    programmers[0].pieceSize = kPiece;
    if (!sim.start(dir, programmers, &error)) {
        std::fprintf(stderr, "download_bench: %s\n", error.c_str());
        return 2;
    }
    bx::link::UsbPort port(FreeDevList);
    DevNode* head = nullptr;
    if (GetOnlineDevList(&head) != 1) {
        std::fprintf(stderr, "download_bench: the simulated programmer is not listed\n");
        return 2;
    }
    port.attach(GetDevFromDevList(head, 0));

    const std::vector<bx::bench::Exchange> exchanges =
        bx::bench::downloadExchanges(kLength, kPiece);
    const std::vector<uint8_t> sealed = project(port);
    std::vector<double> jobs, windowJobs, pingPongs;
    for (int i = 0; i < runs; ++i) {
        double job = timeJob(port);
        double windowJob = timeJobWithWindowThread(port);
        if (job < 0 || windowJob < 0) {
            std::fprintf(stderr, "download_bench: the download failed\n");
            return 2;
        }
        jobs.push_back(job);
        windowJobs.push_back(windowJob);
        pingPongs.push_back(bx::bench::timePingPong(exchanges, port.deviceId, sealed));
    }
    // The fastest run of each: the least disturbed by whatever else runs.
    const double job = *std::min_element(jobs.begin(), jobs.end());
    const double windowJob = *std::min_element(windowJobs.begin(), windowJobs.end());
    const double pingPong = *std::min_element(pingPongs.begin(), pingPongs.end());
    const double ratio = job / pingPong;
    std::printf("download of %d bytes in %d-byte pieces (%zu exchanges), best of %d runs:\n",
                kLength, kPiece, exchanges.size(), runs);
    std::printf("  bare SEQPACKET ping-pong, project check:     %8.1f ms\n", pingPong);
    std::printf("  job through Parlink and the simulator:       %8.1f ms\n", job);
    std::printf("  the same with a window thread (information): %8.1f ms (ratio %.2f)\n", windowJob,
                windowJob / pingPong);
    std::printf("ratio: %.2f (goal: at most %.1f)\n", ratio, kGoal);
    port.release();
    sim.stop();
    std::filesystem::remove_all(dir);
    return ratio <= kGoal ? 0 : 1;
}
