/*
 * Creates the Unix SEQPACKET listening sockets for simulated programmers inside a per-user device
 * directory. listenAt binds one path and takes over a socket file only when nobody answers on it.
 * listenAtFreeName walks the numbered prog-NNN names until one of them binds.
 */
#include "sim/listen_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "usb/device_dir.h"

namespace bx::sim {

namespace {

constexpr int kBacklog = 16;
constexpr int kMaxNumber = 1000;

bool makeAddress(const std::string& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path that fills it exactly is refused.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when a socket file at path has a listener.
bool someoneListens(const sockaddr_un& address) {
    int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // If no probe socket can be made, the path counts as in use, so a file that may be live is
    // never removed.
    if (probe < 0) return true;
    bool live = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return live;
}

}  // namespace

bool makeDeviceDir(const std::string& dir, std::string* error) {
    // A directory another user can write lets them stand in for our
    // programmers (or take their sockets' names): refused.
    *error = usb::makeDeviceDir(dir);
    if (!error->empty()) *error = "device directory " + *error;
    return error->empty();
}

int listenAt(const std::string& path, std::string* error, int* errorCode) {
    if (errorCode) *errorCode = 0;
    sockaddr_un address;
    if (!makeAddress(path, &address)) {
        *error = "socket path too long: " + path;
        if (errorCode) *errorCode = ENAMETOOLONG;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        if (errorCode) *errorCode = errno;
        return -1;
    }
    // At most two binds: the second comes only after a stale socket file has been unlinked.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            if (listen(fd, kBacklog) == 0) return fd;
            break;
        }
        if (errno != EADDRINUSE || attempt > 0) break;
        struct stat st;
        // A socket file left by a programmer that is gone: take its place.
        if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || someoneListens(address)) {
            errno = EADDRINUSE;
            break;
        }
        unlink(path.c_str());
    }
    // close may change errno, so the bind or listen error is saved first.
    int e = errno;
    ::close(fd);
    *error = path + ": " + std::strerror(e);
    if (errorCode) *errorCode = e;
    return -1;
}

int listenAtFreeName(const std::string& dir, int* number, std::string* path, std::string* error) {
    // Starting from *number lets a caller continue past names it already holds; for example,
    // *number 3 tries prog-003 first.
    for (int n = *number; n < kMaxNumber; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "prog-%03d", n);
        std::string candidate = dir + "/" + name;
        int code = 0;
        int fd = listenAt(candidate, error, &code);
        if (fd >= 0) {
            *number = n;
            *path = candidate;
            return fd;
        }
        // Any failure except a taken name ends the search, and *error keeps listenAt's message.
        if (code != EADDRINUSE) return -1;
    }
    *error = "no free socket name in " + dir;
    return -1;
}

}  // namespace bx::sim
