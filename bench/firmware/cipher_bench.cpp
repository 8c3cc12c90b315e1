// Speed of the block cipher against DES-ECB through libcrypto in the same
// run, and of sealing and checking a large download project. Prints:
//   cipher  — our throughput enciphering 8 KiB buffers against libcrypto's
//             DES-ECB on the same buffers (goal: ratio at least 0.8);
//   project — milliseconds to seal and then check a project carrying a 10 MiB
//             image (goal: at most 250 ms).
// Both sides are timed in CPU time, alternating, best of the runs, so that
// other work on the machine does not blur the ratio.
// Exit status 1 when a goal is missed.
//
//   cipher_bench [--runs N]
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codedata/download_project.h"
#include "codedata/project_seal.h"
#include "seal/block_cipher.h"

namespace {

constexpr size_t kBufferBytes = 8 * 1024;
constexpr int kBuffersPerRun = 2048;  // 16 MiB a run

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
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
    int runs = 7;
    if (argc == 3 && !std::strcmp(argv[1], "--runs")) runs = std::max(1, std::atoi(argv[2]));

    // Single DES lives in the legacy provider of OpenSSL 3.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* defaults = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const uint8_t key[8] = {'Q', 'Z', 'L', 'M', 'R', '4', '0', '6'};
    if (!legacy || !defaults || !des || !context ||
        EVP_EncryptInit_ex(context, des, nullptr, key, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
        std::fprintf(stderr, "libcrypto offers no DES-ECB (legacy provider missing?)\n");
        return 1;
    }

    std::vector<uint8_t> buffer(kBufferBytes), out(kBufferBytes);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i * 131);
    bx::seal::BlockCipher cipher(key, 8);

    double ours = 1e9, theirs = 1e9;
    for (int r = 0; r < runs; ++r) {
        double start = cpuSeconds();
        for (int k = 0; k < kBuffersPerRun; ++k)
            cipher.cipherBuffer(out.data(), buffer.data(), kBufferBytes, bx::seal::Encrypt);
        ours = std::min(ours, cpuSeconds() - start);

        start = cpuSeconds();
        for (int k = 0; k < kBuffersPerRun; ++k) {
            int n = 0;
            if (EVP_EncryptUpdate(context, out.data(), &n, buffer.data(), int(kBufferBytes)) != 1 ||
                n != int(kBufferBytes)) {
                std::fprintf(stderr, "DES-ECB through libcrypto failed\n");
                return 1;
            }
        }
        theirs = std::min(theirs, cpuSeconds() - start);
    }
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(des);
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(defaults);
    const double mib = double(kBufferBytes) * kBuffersPerRun / (1 << 20);
    const double ratio = theirs / ours;  // throughput ours / theirs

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
        const double start = cpuSeconds();
        bx::codedata::sealProject(id, project, 1000, 2001, 0);
        const bool ok = bx::codedata::checkProject(id, project.data(), project.size());
        bestProject = std::min(bestProject, cpuSeconds() - start);
        if (!ok) {
            std::fprintf(stderr, "the sealed project does not check\n");
            return 1;
        }
    }
    const double projectMs = bestProject * 1000;

    const bool cipherOk = ratio >= 0.8, projectOk = projectMs <= 250;
    std::printf("8 KiB buffers, CPU time, best of %d runs of %.0f MiB\n", runs, mib);
    std::printf("  block cipher        %8.1f MiB/s\n", mib / ours);
    std::printf("  libcrypto DES-ECB   %8.1f MiB/s\n", mib / theirs);
    std::printf("  cipher ratio        %8.3f   (goal >= 0.8)  %s\n", ratio,
                cipherOk ? "ok" : "MISSED");
    std::printf("  project %.1f ms seal + check of 10 MiB (goal <= 250)  %s\n", projectMs,
                projectOk ? "ok" : "MISSED");
    return cipherOk && projectOk ? 0 : 1;
}
