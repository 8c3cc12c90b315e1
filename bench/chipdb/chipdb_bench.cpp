// The chip database at scale. Prints, from CPU time (user + system) so that
// other work on the machine does not blur the figures:
//   load   — loading databases of 1,000, 10,000 and 100,000 models (each in
//            a fresh process); goals: at most 12x per 10x more models, and
//            100,000 models in at most 0.5 s;
//   save   — adding one model to the 100,000 and saving (figure only);
//   start  — Braxo's start-up up to its first screenshot with 10,000 models
//            that load against 10,000 records that do not (each logged);
//            goal: the refused ones cost at most 1.25x the loaded ones
//            (with 0.2 s of slack for the noise of a window's start).
// Exit status 1 when a goal is missed.
//
//   chipdb_bench [--runs N]              (default 3)
//   chipdb_bench --load-only FILE        (one load; prints the model count)
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "chipdb/chip_database.h"
#include "chipdb/chip_text.h"
#include "platform/atomic_file.h"

extern char** environ;

namespace {

using namespace bx::chipdb;
namespace fs = std::filesystem;

std::string record(int i, bool good) {
    char model[32];
    std::snprintf(model, sizeof model, "M%06d", i);
    const bool rl78 = i % 2;
    std::string r = std::string("[\r\nSERIES:") + (rl78 ? "RL78<64>" : "78K0<32>") +
                    "\r\nSUBSERIES:" + (rl78 ? "G13<67>" : "<>") + "\r\nMODULE:" + model +
                    "\r\nROOM:<" + (good ? "2" : "x") +
                    ">{0|0|ffff||1|f1000|f1fff}\r\nPORTDEF:<0>\r\nBLOCKCOUNT:<64>\r\n"
                    "BLOCKSIZE:<1024>\r\nNOTE:(芯片 " +
                    std::to_string(i) + ")\r\n]\r\n\r\n";
    return r;
}

std::string database(int models, bool good) {
    std::string text = "; generated for the benchmark\r\n\r\n";
    for (int i = 0; i < models; ++i) text += record(i, good);
    return text;
}

// Runs a program with extra environment entries; its CPU seconds, or -1.
double cpuSeconds(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  int* status = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText(env);
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    int raw = 0;
    rusage use{};
    if (wait4(pid, &raw, 0, &use) != pid) return -1;
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec +
           (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

double best(int runs, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    double min = -1;
    for (int i = 0; i < runs; ++i) {
        int status = 0;
        const double t = cpuSeconds(args, env, &status);
        if (t < 0 || status != 0) return -1;
        if (min < 0 || t < min) min = t;
    }
    return min;
}

int loadOnly(const char* path) {
    ChipList list;
    if (loadChipDatabase(path, true, &list) != ChipDbOk) return 1;
    std::printf("%zu\n", list.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "--load-only")) return loadOnly(argv[2]);
    int runs = 3;
    if (argc == 3 && !std::strcmp(argv[1], "--runs")) runs = std::max(1, std::atoi(argv[2]));
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path binDir = fs::path(self).parent_path();
    char pattern[] = "/tmp/chipdb-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    bool ok = true;

    std::printf("load (CPU seconds, best of %d):\n", runs);
    double previous = 0;
    for (int models : {1000, 10000, 100000}) {
        const std::string path = (dir / ("db" + std::to_string(models) + ".cps")).string();
        bx::writeFileAtomic(path, database(models, true));
        const double t = best(runs, {self, "--load-only", path}, {});
        std::printf("  %6d models  %.3f s", models, t);
        if (previous > 0) {
            const double growth = t / previous;
            std::printf("  growth %.1fx (goal <= 12x)", growth);
            if (growth > 12 || t < 0) ok = false;
        }
        if (models == 100000) {
            std::printf("  (goal <= 0.5 s)");
            if (t > 0.5 || t < 0) ok = false;
        }
        std::printf("\n");
        previous = std::max(t, 0.001);
    }

    {
        ChipList list;
        loadChipDatabase((dir / "db100000.cps").string(), true, &list);
        list.append(parseChipRecord(
            "SERIES:78K0<32>\r\nSUBSERIES:<>\r\nMODULE:NEW\r\nROOM:<0>{\r\nPORTDEF:<0>\r\n"
            "BLOCKCOUNT:<1>\r\nBLOCKSIZE:<1>\r\nNOTE:()\r\n"));
        clock_t c0 = clock();
        saveChipDatabase(list, (dir / "saved.cps").string(), true);
        std::printf("save: 100,000 models plus one  %.3f s\n",
                    double(clock() - c0) / CLOCKS_PER_SEC);
    }

    const fs::path braxo = binDir / "Braxo";
    if (!fs::exists(braxo) || !fs::exists(binDir / "bx.ini")) {
        std::printf("start: skipped (no Braxo or bx.ini next to the benchmark)\n");
    } else {
        double figures[2] = {0, 0};
        for (int good = 1; good >= 0; --good) {
            const fs::path home = dir / (good ? "good" : "bad");
            fs::create_directories(home / "run");
            fs::copy_file(binDir / "bx.ini", home / "bx.ini");
            bx::writeFileAtomic((home / "bxchip.cps").string(), database(10000, good));
            figures[good] = best(
                runs, {braxo.string(), "--screenshot", (home / "shot.png").string()},
                {"BRAXO_HOME=" + home.string(), "XDG_RUNTIME_DIR=" + (home / "run").string(),
                 "PARLINK_DEVICE_DIR=" + (home / "run").string(), "QT_QPA_PLATFORM=offscreen"});
        }
        std::printf("start: 10,000 models load %.3f s, 10,000 refused %.3f s", figures[1],
                    figures[0]);
        const bool met =
            figures[0] >= 0 && figures[1] >= 0 && figures[0] <= figures[1] * 1.25 + 0.2;
        std::printf("  (goal: refused <= 1.25x loaded + 0.2 s)%s\n", met ? "" : "  MISSED");
        ok = ok && met;
    }
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
