#include "platform/paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace bx {

std::string programDir() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    return dirName(std::string_view(buffer, size_t(n)));
}

std::string dataDir() {
    const char* home = std::getenv("BRAXO_HOME");
    if (home && *home) {
        std::string dir(home);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    return programDir();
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
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string baseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace bx
