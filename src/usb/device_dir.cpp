#include "usb/device_dir.h"

#include <unistd.h>

#include <cstdlib>

namespace bx::usb {

namespace {

std::string withoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

std::string deviceDir() {
    const char* dir = std::getenv("PARLINK_DEVICE_DIR");
    if (dir && *dir) return withoutTrailingSlash(dir);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return withoutTrailingSlash(runtime) + "/parlink";
    return "/tmp/parlink-" + std::to_string(getuid());
}

}  // namespace bx::usb
