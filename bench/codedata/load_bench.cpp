// Loads (reads, assembles and joins) Intel HEX files of 16-byte records, each
// load in a fresh process as a newly started program does it, with the
// records in ascending and in descending address order. Prints, from CPU
// time (user + system) so that other work on the machine does not blur them:
//   speed  — our load of a 10 MiB file against srec_cat converting the same
//            file to binary (goal: ratio at most 0.25, in both orders);
//   memory — peak resident size of a process that only loads it, against
//            the file's size (goal: at most 1.2, in both orders);
//   growth — load time of the 10 MiB file against a 2.5 MiB one (goal: at
//            most 4.5).
// Exit status 1 when a goal is missed.
//
//   codedata_bench [--runs N]       (default 7)
//   codedata_bench --load-only FILE   (one timed load; prints its CPU seconds
//                                      and the process's peak resident KiB)
#include <fcntl.h>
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

// Writes contiguous 16-byte records from address 0 (in ascending or
// descending order), each preceded by an extended linear address record
// whenever the upper address bits change, up to maxBytes of text.
bool writeHexFile(const std::string& path, size_t maxBytes, bool descending) {
    const char* digits = "0123456789ABCDEF";
    const std::string end = ":00000001FF\r\n";
    // Each record takes 45 characters, plus 17 for an address record at
    // most every 4096 records.
    const uint32_t records = uint32_t((maxBytes - end.size()) / (45 + 17.0 / 4096 + 0.01));
    std::string text;
    text.reserve(maxBytes);
    uint32_t seed = 12345;
    uint32_t upper = 0xFFFFFFFF;
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t address = (descending ? records - 1 - i : i) * 16;
        auto put = [&](uint8_t b, uint8_t& sum) {
            text += digits[b >> 4];
            text += digits[b & 15];
            sum = uint8_t(sum + b);
        };
        if (address >> 16 != upper) {
            upper = address >> 16;
            uint8_t sum = 0;
            text += ':';
            for (uint8_t b : {uint8_t(2), uint8_t(0), uint8_t(0), uint8_t(4), uint8_t(upper >> 8),
                              uint8_t(upper)})
                put(b, sum);
            put(uint8_t(-sum), sum);
            text += "\r\n";
        }
        uint8_t sum = 0;
        text += ':';
        for (uint8_t b : {uint8_t(16), uint8_t(address >> 8), uint8_t(address), uint8_t(0)})
            put(b, sum);
        for (int k = 0; k < 16; ++k) {
            seed = seed * 1103515245u + 12345u;
            put(uint8_t(seed >> 16), sum);
        }
        put(uint8_t(-sum), sum);
        text += "\r\n";
    }
    text += end;
    if (text.size() > maxBytes) return false;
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

// VmHWM of this process: the peak resident size of its own address space.
// (A spawned child's rusage may also count the parent it was cloned from.)
long peakResidentKiB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

struct ChildRun {
    int status = -1;     // exit status, -1 when it could not run
    double cpu = 0;      // user + system seconds
    std::string output;  // what it wrote to stdout
};

// Runs a program to its end, collecting its standard output and usage.
// Standard error goes to /dev/null when `quiet`.
ChildRun runProgram(const std::vector<std::string>& args, bool quiet = false) {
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
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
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
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

// One load in a process of its own, as a freshly started program does it:
// the CPU time of the load itself (< 0 on failure) and the process's peak
// resident size.
double childLoad(const std::string& path, long* peakKiB) {
    const ChildRun run = runProgram({"/proc/self/exe", "--load-only", path});
    if (run.status != 0) return -1;
    double cpu = -1;
    long peak = 0;
    if (std::sscanf(run.output.c_str(), "%lf %ld", &cpu, &peak) != 2) return -1;
    *peakKiB = std::max(*peakKiB, peak);
    return cpu;
}

// Best CPU time of `runs` conversions (the whole srec_cat process).
double timeSrecCat(const std::string& hex, const std::string& bin, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const ChildRun run = runProgram({"srec_cat", hex, "-Intel", "-o", bin, "-Binary"}, true);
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
        const double cpu = cpuSeconds() - start;
        std::printf("%.9f %ld\n", cpu, peakResidentKiB());
        return 0;
    }
    int runs = 7;
    if (argc == 3 && !std::strcmp(argv[1], "--runs")) runs = std::max(1, std::atoi(argv[2]));

    std::string dirPattern = std::filesystem::temp_directory_path().string() + "/bxbench-XXXXXX";
    if (!mkdtemp(dirPattern.data())) return 1;
    const std::string dir = dirPattern;
    const std::string up = dir + "/ascending.hex", down = dir + "/descending.hex",
                      small = dir + "/small.hex", converted = dir + "/out.bin";
    if (!writeHexFile(up, kMaxCodeFileBytes, false) ||
        !writeHexFile(down, kMaxCodeFileBytes, true) ||
        !writeHexFile(small, kMaxCodeFileBytes / 4, false)) {
        std::fprintf(stderr, "cannot write the test files in %s\n", dir.c_str());
        std::filesystem::remove_all(dir);
        return 1;
    }
    const double fileMiB = double(std::filesystem::file_size(up)) / (1 << 20);

    // The files alternate so that all see the same machine load.
    double oursUp = 1e9, oursDown = 1e9, oursSmall = 1e9;
    long peakUpKiB = 0, peakDownKiB = 0, unusedKiB = 0;
    bool loaded = true;
    for (int i = 0; i < runs && loaded; ++i) {
        const double u = childLoad(up, &peakUpKiB), d = childLoad(down, &peakDownKiB),
                     s = childLoad(small, &unusedKiB);
        loaded = u >= 0 && d >= 0 && s >= 0;
        oursUp = std::min(oursUp, u);
        oursDown = std::min(oursDown, d);
        oursSmall = std::min(oursSmall, s);
    }
    const double theirsUp = timeSrecCat(up, converted, runs);
    const double theirsDown = timeSrecCat(down, converted, runs);
    std::filesystem::remove_all(dir);
    if (!loaded) return 1;
    if (theirsUp < 0 || theirsDown < 0) {
        std::fprintf(stderr, "srec_cat did not run (Debian package srecord)\n");
        return 1;
    }

    bool allOk = true;
    auto report = [&](const char* what, double value, const char* unit, const char* goal, bool ok) {
        std::printf("  %-28s %8.3f%s (goal %s)  %s\n", what, value, unit, goal,
                    ok ? "ok" : "MISSED");
        allOk = allOk && ok;
    };
    std::printf("%.1f MiB Intel HEX, 16-byte records, CPU time, best of %d runs\n", fileMiB, runs);
    std::printf("  load+assemble+join ascending  %8.1f ms, descending %8.1f ms\n", oursUp * 1000,
                oursDown * 1000);
    std::printf("  srec_cat to binary ascending  %8.1f ms, descending %8.1f ms\n", theirsUp * 1000,
                theirsDown * 1000);
    report("speed ratio ascending", oursUp / theirsUp, "", "<= 0.25", oursUp / theirsUp <= 0.25);
    report("speed ratio descending", oursDown / theirsDown, "", "<= 0.25",
           oursDown / theirsDown <= 0.25);
    const double upRatio = peakUpKiB / 1024.0 / fileMiB, downRatio = peakDownKiB / 1024.0 / fileMiB;
    std::printf("  peak memory ascending %.1f MiB, descending %.1f MiB\n", peakUpKiB / 1024.0,
                peakDownKiB / 1024.0);
    report("peak memory / file ascending", upRatio, "", "<= 1.2", upRatio <= 1.2);
    report("peak memory / file descending", downRatio, "", "<= 1.2", downRatio <= 1.2);
    std::printf("  2.5 MiB file                  %8.1f ms\n", oursSmall * 1000);
    report("growth ratio 4x size", oursUp / oursSmall, "", "<= 4.5", oursUp / oursSmall <= 4.5);
    return allOk ? 0 : 1;
}
