/*
 * Builds path strings from the executable's location and from the chosen data directory.
 * programDir reads the /proc/self/exe link. dataDir seeds the user's data directory under a
 * process-wide lock the first time that directory is chosen.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/data_dir.h"

namespace bx {

std::string programDir() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // Falls back to the current directory when the link cannot be read.
    if (n <= 0) return ".";
    return dirName(std::string_view(buffer, size_t(n)));
}

std::string dataDir() {
    const DataDirChoice choice = chooseDataDir(currentDataDirInputs());
    if (choice.kind == DataDirKind::UserData) {
        // Create and seed the user's data directory once per process; a
        // failure shows later as the missing file, named with its path.
        static std::mutex mutex;
        static std::string seeded;
        std::lock_guard<std::mutex> lock(mutex);
        // Only the most recently seeded directory is remembered, so if the choice switches back
        // and forth, each switch seeds again.
        if (seeded != choice.dir) {
            std::string problem;
            if (!seedDataDir(choice.dir, choice.shippedDir, &problem))
                std::fprintf(stderr, "%s\n", problem.c_str());
            seeded = choice.dir;
        }
    }
    return choice.dir;
}

std::string joinPath(std::string_view dir, std::string_view name) {
    if (dir.empty() || (!name.empty() && name.front() == '/')) return std::string(name);
    std::string out(dir);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string programPath(std::string_view name) {
    return joinPath(programDir(), name);
}
std::string dataPath(std::string_view name) {
    return joinPath(dataDir(), name);
}

std::string dirName(std::string_view path) {
    size_t slash = path.rfind('/');
    // Examples: "a" gives ".", "/a" gives "/", "a/b/c" gives "a/b".
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string baseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace bx
