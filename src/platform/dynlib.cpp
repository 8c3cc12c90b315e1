/*
 * Turns a library name into a list of shared-object file names and tries each with dlopen in
 * order. When a name with a directory does not exist exactly, a case-blind scan of that directory
 * stands in for it. libraryCandidates only builds the names. openLibrary does the file-system
 * checks and keeps the last dlerror text for its error message.
 */
#include "platform/dynlib.h"

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include "platform/paths.h"

namespace bx {

namespace {

bool endsWithNoCase(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() &&
           strncasecmp(s.data() + s.size() - tail.size(), tail.data(), tail.size()) == 0;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file in the path's directory whose name matches ignoring case; empty when none.
std::string findNoCase(const std::string& path) {
    // Only the first case-blind match in readdir's order is returned, and that order is not
    // sorted, so when two names match, which one wins is not fixed.
    const std::string dir = dirName(path);
    const std::string want = baseName(path);
    DIR* d = opendir(dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, want.c_str()) == 0) {
            found = joinPath(dir, e->d_name);
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

std::vector<std::string> libraryCandidates(std::string_view name, std::string_view programDir) {
    const size_t slash = name.rfind('/');
    const std::string_view dir = slash == std::string_view::npos ? "" : name.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);

    std::vector<std::string> files;
    // Example: "Foo.DLL" gives "libFoo.so", then "Foo.so"; "foo.so.1" contains a dot without
    // ending in .dll, so it is kept as it is.
    if (endsWithNoCase(file, ".dll") || file.find('.') == std::string_view::npos) {
        std::string_view stem =
            endsWithNoCase(file, ".dll") ? file.substr(0, file.size() - 4) : file;
        files.push_back("lib" + std::string(stem) + ".so");
        files.push_back(std::string(stem) + ".so");
    } else {
        files.push_back(std::string(file));
    }

    std::vector<std::string> out;
    if (!dir.empty()) {
        for (const auto& f : files) out.push_back(std::string(dir) + f);
        return out;
    }
    // A bare name gives the program-directory paths first, then the bare names, which dlopen looks
    // for on the system library path: for "zlib" with program dir "/opt/b", that is
    // /opt/b/libzlib.so, /opt/b/zlib.so, libzlib.so, zlib.so.
    for (const auto& f : files) out.push_back(joinPath(programDir, f));
    for (const auto& f : files) out.push_back(f);
    return out;
}

void* openLibrary(std::string_view name, std::string* error) {
    std::string lastError = "no such library";
    for (const std::string& candidate : libraryCandidates(name, programDir())) {
        std::string path = candidate;
        const bool hasDir = candidate.find('/') != std::string::npos;
        // Bare names go to dlopen unchanged; only paths with a directory are checked and searched
        // ignoring case.
        if (hasDir && !fileExists(path)) {
            path = findNoCase(candidate);
            if (path.empty()) continue;
        }
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (error) error->clear();
            return handle;
        }
        if (const char* e = dlerror()) lastError = e;
    }
    if (error) *error = std::string(name) + ": " + lastError;
    return nullptr;
}

void* librarySymbol(void* library, const char* symbol) {
    return library ? dlsym(library, symbol) : nullptr;
}

void closeLibrary(void* library) {
    if (library) dlclose(library);
}

}  // namespace bx
