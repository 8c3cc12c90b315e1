/*
 * Chooses the folder for device files: PARLINK_DEVICE_DIR, else XDG_RUNTIME_DIR plus "/parlink",
 * else a per-user folder under /tmp. Checking and creating it pass an owner rule chosen by
 * comparing the folder with that /tmp default.
 */
#include "usb/device_dir.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/own_directory.h"

namespace bx::usb {

namespace {

std::string withoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string sharedDefault() {
    return "/tmp/parlink-" + std::to_string(::getuid());
}

DirOwner ownerFor(const std::string& dir) {
    // Compared after stripping, so "/tmp/parlink-1000/" still counts as the default for uid 1000.
    return withoutTrailingSlash(dir) == sharedDefault() ? DirOwner::Private : DirOwner::UserOrRoot;
}

}  // namespace

std::string deviceDir() {
    const char* dir = std::getenv("PARLINK_DEVICE_DIR");
    // An empty value counts as unset.
    if (dir && *dir) return withoutTrailingSlash(dir);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return withoutTrailingSlash(runtime) + "/parlink";
    return sharedDefault();
}

std::string deviceDirProblem(const std::string& dir) {
    return ownDirectoryProblem(dir, ownerFor(dir));
}

std::string makeDeviceDir(const std::string& dir) {
    return makeOwnDirectory(dir, ownerFor(dir));
}

}  // namespace bx::usb
