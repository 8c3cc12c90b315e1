// Speed of the block cipher and of sealing and checking a large download
// project. Prints two figures:
//   cipher  — MiB/s enciphering a 4 MiB buffer (goal: at least 4 MiB/s, so a
//             full firmware file of 104 KiB takes under 30 ms);
//   project — milliseconds to seal and then check a project carrying a 10 MiB
//             image (goal: at most 250 ms).
// Exit status 1 when a goal is missed.
//
//   cipher_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codedata/download_project.h"
#include "codedata/project_seal.h"
#include "seal/block_cipher.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

std::vector<uint8_t> paramBlock() {
    std::vector<uint8_t> b(4 + 52 + 52, 0);
    b[0] = 104;
    b[4] = 52;
    b[56] = 52;
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    if (argc == 3 && !std::strcmp(argv[1], "--runs")) runs = std::max(1, std::atoi(argv[2]));

    std::vector<uint8_t> buffer(4 << 20);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i * 131);
    const uint8_t key[8] = {'Q', 'Z', 'L', 'M', 'R', '4', '0', '6'};
    bx::seal::BlockCipher cipher(key, 8);
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        cipher.cipherBuffer(buffer.data(), buffer.data(), buffer.size(), bx::seal::Encrypt);
        best = std::min(best, seconds(start));
    }
    const double mibPerSecond = 4 / best;

    bx::codedata::ComposedImage composed;
    composed.image.blocks.push_back({0, std::vector<uint8_t>(10 << 20, 0x5A)});
    bx::codedata::updateTotal(composed.image);
    const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> project;
    double bestProject = 1e9;
    for (int r = 0; r < runs; ++r) {
        if (bx::codedata::buildDownloadProject(paramBlock(), composed, {}, &project) != 0) {
            std::fprintf(stderr, "cannot build the project\n");
            return 1;
        }
        const auto start = Clock::now();
        bx::codedata::sealProject(id, project, 1000, 2001, 0);
        const bool ok = bx::codedata::checkProject(id, project.data(), project.size());
        bestProject = std::min(bestProject, seconds(start));
        if (!ok) {
            std::fprintf(stderr, "the sealed project does not check\n");
            return 1;
        }
    }
    const double projectMs = bestProject * 1000;

    const bool cipherOk = mibPerSecond >= 4, projectOk = projectMs <= 250;
    std::printf("cipher  %.1f MiB/s (goal >= 4) %s\n", mibPerSecond, cipherOk ? "ok" : "MISSED");
    std::printf("project %.1f ms seal + check of 10 MiB (goal <= 250) %s\n", projectMs,
                projectOk ? "ok" : "MISSED");
    return cipherOk && projectOk ? 0 : 1;
}
