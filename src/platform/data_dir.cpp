/*
 * Decides where the program keeps its data and fills that directory. currentDataDirInputs collects
 * environment values and the program directory. chooseDataDir ranks them: a non-empty BRAXO_HOME
 * first, then the program directory when it holds no installed shipped data and is writable, then
 * a braxo directory under the XDG data directory, with the program directory again when no home is
 * known. seedDataDir creates the chosen directory and copies the shipped tree into it without
 * overwriting anything, and describeDataDir renders the choice.
 */
#include "platform/data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace bx {

namespace fs = std::filesystem;

namespace {

std::string envValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string withoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

DataDirInputs currentDataDirInputs() {
    DataDirInputs in;
    in.braxoHome = envValue("BRAXO_HOME");
    in.programDir = programDir();
    in.xdgDataHome = envValue("XDG_DATA_HOME");
    in.home = envValue("HOME");
    if (in.home.empty()) {
        // With HOME unset or empty, the home comes from the password entry of the real user id; an
        // entry too big for the buffer leaves it empty.
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
            found->pw_dir)
            in.home = found->pw_dir;
    }
    return in;
}

DataDirChoice chooseDataDir(const DataDirInputs& in) {
    DataDirChoice choice;
    if (!in.braxoHome.empty()) {
        choice.kind = DataDirKind::BraxoHome;
        // BRAXO_HOME is used as given, without checking that it exists.
        choice.dir = withoutTrailingSlashes(in.braxoHome);
        return choice;
    }
    const std::string shipped = joinPath(in.programDir, kShippedDataFromProgramDir);
    // The shipped data counts as installed only when its bx.ini is a regular file.
    const bool installed = isRegularFile(joinPath(shipped, "bx.ini"));
    if (!installed && access(in.programDir.c_str(), W_OK) == 0) {
        choice.kind = DataDirKind::ProgramDir;
        choice.dir = in.programDir;
        return choice;
    }
    // XDG wants an absolute XDG_DATA_HOME; a relative one is ignored.
    std::string base = in.xdgDataHome;
    if (base.empty() || base.front() != '/')
        base = in.home.empty() ? std::string() : joinPath(in.home, ".local/share");
    if (base.empty()) {
        // No home at all: fall back to the program directory, as before.
        choice.kind = DataDirKind::ProgramDir;
        choice.dir = in.programDir;
        return choice;
    }
    choice.kind = DataDirKind::UserData;
    choice.dir = joinPath(withoutTrailingSlashes(base), "braxo");
    // Only an installed layout names shipped data to copy. lexically_normal folds "." and ".."
    // components as text, without touching the filesystem.
    if (installed) choice.shippedDir = fs::path(shipped).lexically_normal().string();
    return choice;
}

bool seedDataDir(const std::string& dir, const std::string& shippedDir, std::string* problem) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // create_directories succeeds on an existing directory, and the isDirectory check catches a
    // path that exists as something else.
    if (ec || !isDirectory(dir)) {
        if (problem)
            *problem = "cannot create the data directory " + dir + ": " +
                       (ec ? ec.message() : std::string("not a directory"));
        return false;
    }
    if (shippedDir.empty()) return true;
    fs::recursive_directory_iterator it(shippedDir, ec), end;
    if (ec) {
        if (problem) *problem = "cannot read the shipped data " + shippedDir + ": " + ec.message();
        return false;
    }
    // An iteration error ends the loop and is reported after it.
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path relative = fs::relative(it->path(), shippedDir, ec);
        if (ec) break;
        const fs::path target = fs::path(dir) / relative;
        if (it->is_directory(ec)) {
            fs::create_directories(target, ec);
        } else if (it->is_regular_file(ec) && !fs::exists(fs::symlink_status(target))) {
            fs::copy_file(it->path(), target, fs::copy_options::skip_existing, ec);
            // Shipped files are read-only for everyone; the copies are the user's.
            if (!ec)
                fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                                fs::perm_options::add, ec);
        }
        // Any error stops seeding, and files copied before it stay.
        if (ec) {
            if (problem)
                *problem = "cannot copy " + it->path().string() + " to " + target.string() + ": " +
                           ec.message();
            return false;
        }
    }
    if (ec) {
        if (problem) *problem = "cannot read the shipped data " + shippedDir + ": " + ec.message();
        return false;
    }
    return true;
}

std::string describeDataDir() {
    // Recomputes the choice from the current environment on each call; nothing is created or
    // copied.
    const DataDirChoice choice = chooseDataDir(currentDataDirInputs());
    switch (choice.kind) {
        case DataDirKind::BraxoHome:
            return "data directory: " + choice.dir + " (from BRAXO_HOME)";
        case DataDirKind::ProgramDir:
            return "data directory: " + choice.dir + " (the program directory)";
        case DataDirKind::UserData:
            break;
    }
    return "data directory: " + choice.dir + " (seeded from " +
           (choice.shippedDir.empty() ? std::string("nothing") : choice.shippedDir) +
           "; BRAXO_HOME overrides it)";
}

}  // namespace bx
