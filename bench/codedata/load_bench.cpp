// Loads (reads, assembles and joins) Intel HEX files of 16-byte records, each
// load in a fresh process as a newly started program does it, and prints
// three figures from CPU time (user + system), so that other work on the
// machine does not blur them:
//   speed  — our load of a 10 MiB file against srec_cat converting the same
//            file to binary (goal: ratio at most 0.5);
//   memory — peak resident size of a process that only loads it (goal: at
//            most 64 MiB);
//   growth — load time of the 10 MiB file against a 2.5 MiB one (goal: at
//            most 4.5).
// Exit status 1 when a goal is missed.
//
//   codedata_bench [--runs N]       (default 7)
//   codedata_bench --load-only FILE   (one timed load; prints its CPU seconds)
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codedata/code_file.h"
#include "codedata/join_blocks.h"

extern char** environ;

namespace {

using namespace bx::codedata;

// Writes contiguous 16-byte records from address 0, with an extended linear
// address record at every 64 KiB, until the next record would pass maxBytes.
bool writeHexFile(const std::string& path, size_t maxBytes) {
    std::string text;
    text.reserve(maxBytes);
    const char* digits = "0123456789ABCDEF";
    const std::string end = ":00000001FF\r\n";
    uint32_t address = 0;
    uint32_t seed = 12345;
    for (;;) {
        std::string record;
        auto put = [&](uint8_t b, uint8_t& sum) {
            record += digits[b >> 4];
            record += digits[b & 15];
            sum = uint8_t(sum + b);
        };
        if ((address & 0xFFFF) == 0) {
            uint8_t sum = 0;
            record += ':';
            for (uint8_t b : {uint8_t(2), uint8_t(0), uint8_t(0), uint8_t(4),
                              uint8_t(address >> 24), uint8_t(address >> 16)})
                put(b, sum);
            put(uint8_t(-sum), sum);
            record += "\r\n";
        }
        uint8_t sum = 0;
        record += ':';
        for (uint8_t b : {uint8_t(16), uint8_t(address >> 8), uint8_t(address), uint8_t(0)})
            put(b, sum);
        for (int i = 0; i < 16; ++i) {
            seed = seed * 1103515245u + 12345u;
            put(uint8_t(seed >> 16), sum);
        }
        put(uint8_t(-sum), sum);
        record += "\r\n";
        if (text.size() + record.size() + end.size() > maxBytes) break;
        text += record;
        address += 16;
    }
    text += end;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// One load as the main window does it; returns its blocks' total or -1.
long long loadOnce(const std::string& path) {
    CodeImage image;
    ReadError error;
    if (!readCodeFile(image, path, &error)) {
        std::fprintf(stderr, "load of %s failed: %s\n", path.c_str(),
                     describeReadError(error).c_str());
        return -1;
    }
    if (joinNearBlocks(image, kLoadJoinGap, kLoadJoinFill) != 0) return -1;
    return image.total;
}

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

struct ChildRun {
    int status = -1;     // exit status, -1 when it could not run
    long peakKiB = 0;    // peak resident size
    double cpu = 0;      // user + system seconds
    std::string output;  // what it wrote to stdout
};

// Runs a program to its end, collecting its standard output and usage.
ChildRun runProgram(const std::vector<std::string>& args) {
    ChildRun run;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            run.output.append(buffer, size_t(n));
    }
    close(pipeFds[0]);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

// One load in a process of its own, as a freshly started program does it:
// the CPU time of the load itself (< 0 on failure) and the process's peak
// resident size.
double childLoad(const std::string& path, long* peakKiB) {
    const ChildRun run = runProgram({"/proc/self/exe", "--load-only", path});
    if (run.status != 0) return -1;
    *peakKiB = std::max(*peakKiB, run.peakKiB);
    return std::atof(run.output.c_str());
}

// Best CPU time of `runs` conversions (the whole srec_cat process).
double timeSrecCat(const std::string& hex, const std::string& bin, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const ChildRun run = runProgram({"srec_cat", hex, "-Intel", "-o", bin, "-Binary"});
        if (run.status != 0) return -1;
        best = std::min(best, run.cpu);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "--load-only")) {
        const double start = cpuSeconds();
        if (loadOnce(argv[2]) < 0) return 1;
        std::printf("%.9f\n", cpuSeconds() - start);
        return 0;
    }
    int runs = 7;
    if (argc == 3 && !std::strcmp(argv[1], "--runs")) runs = std::max(1, std::atoi(argv[2]));

    std::string dirPattern = std::filesystem::temp_directory_path().string() + "/bxbench-XXXXXX";
    if (!mkdtemp(dirPattern.data())) return 1;
    const std::string dir = dirPattern;
    const std::string large = dir + "/large.hex", small = dir + "/small.hex",
                      converted = dir + "/large.bin";
    if (!writeHexFile(large, kMaxCodeFileBytes) || !writeHexFile(small, kMaxCodeFileBytes / 4)) {
        std::fprintf(stderr, "cannot write the test files in %s\n", dir.c_str());
        return 1;
    }

    // Large and small alternate so that both see the same machine load.
    double ours = 1e9, oursSmall = 1e9;
    long peakKiB = 0, unusedKiB = 0;
    bool loaded = true;
    for (int i = 0; i < runs && loaded; ++i) {
        const double l = childLoad(large, &peakKiB), s = childLoad(small, &unusedKiB);
        loaded = l >= 0 && s >= 0;
        ours = std::min(ours, l);
        oursSmall = std::min(oursSmall, s);
    }
    const double theirs = timeSrecCat(large, converted, runs);
    std::filesystem::remove_all(dir);
    if (!loaded) return 1;
    if (theirs < 0) {
        std::fprintf(stderr, "srec_cat did not run (Debian package srecord)\n");
        return 1;
    }

    const double speedRatio = ours / theirs;
    const double growthRatio = ours / oursSmall;
    const double peakMiB = peakKiB / 1024.0;
    const bool speedOk = speedRatio <= 0.5, memoryOk = peakMiB <= 64, growthOk = growthRatio <= 4.5;
    std::printf("10 MiB Intel HEX, 16-byte records, CPU time, best of %d runs\n", runs);
    std::printf("  load+assemble+join   %8.1f ms\n", ours * 1000);
    std::printf("  srec_cat to binary   %8.1f ms\n", theirs * 1000);
    std::printf("  speed ratio          %8.3f   (goal <= 0.5)  %s\n", speedRatio,
                speedOk ? "ok" : "MISSED");
    std::printf("  peak memory          %8.1f MiB (goal <= 64)  %s\n", peakMiB,
                memoryOk ? "ok" : "MISSED");
    std::printf("  2.5 MiB file         %8.1f ms\n", oursSmall * 1000);
    std::printf("  growth ratio 4x size %8.3f   (goal <= 4.5)  %s\n", growthRatio,
                growthOk ? "ok" : "MISSED");
    return speedOk && memoryOk && growthOk ? 0 : 1;
}
