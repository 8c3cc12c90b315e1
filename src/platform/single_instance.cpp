/*
 * Lets one copy of a program hold an exclusive flock on a lock file in a directory the user
 * controls and listen on a Unix socket beside it. A later copy that finds the lock held connects
 * to that socket, sends RAISE and waits for OK. listen starts a thread that accepts these requests
 * and posts MsgActivate to the window loop, whose handler calls onRaise. The destructor stops the
 * thread through a pipe, removes the socket file and closes the lock descriptor last, which
 * releases the lock.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/own_directory.h"
#include "platform/paths.h"
#include "platform/window_loop.h"

namespace bx {

namespace {

constexpr char kRequest[] = "RAISE\n";
constexpr char kAnswer[] = "OK\n";

bool makeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path needs room for the terminating null, so a path as long as the array is refused.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits until fd is readable; false on time-out.
bool waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Opens (creating) the lock file. A lock file that is not a regular file of
// ours is not our lock: it is removed and a new one made.
int openOwnLock(const std::string& path, std::string* problem) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps the open from blocking on a
        // FIFO; such files, or one that is not a regular file owned by us, are unlinked and the
        // open is tried once more.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            return fd;
        const int err = errno;
        if (fd >= 0) ::close(fd);
        // Other open errors, such as EACCES, end here at once; the listed ones mean something
        // other than our lock file sits at the path.
        if (fd < 0 && err != ELOOP && err != ENXIO && err != EISDIR && err != EWOULDBLOCK) {
            *problem = path + ": " + std::strerror(err);
            return -1;
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            *problem = path + ": not our lock file and cannot be removed: " + std::strerror(errno);
            return -1;
        }
    }
    *problem = path + ": another lock file keeps appearing";
    return -1;
}

}  // namespace

SingleInstance::~SingleInstance() {
    if (thread_.joinable()) {
        char c = 'q';
        [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &c, 1);
        thread_.join();
    }
    closeFd(wakePipe_[0]);
    closeFd(wakePipe_[1]);
    if (listenFd_ >= 0) {
        closeFd(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    closeFd(lockFd_);  // releases the lock
}

int SingleInstance::acquire(std::string_view name, std::string_view dir) {
    problem_.clear();
    std::string base(dir);
    if (base.empty()) {
        // Only where no one else can create files: another user's lock file
        // would keep us from starting, their socket would get our requests.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // The runtime directory is used only when it is the user's own and no one else may write
        // it; otherwise a private directory under /tmp, such as /tmp/braxo-1000 for name "braxo"
        // and uid 1000, is created or checked.
        if (runtime && *runtime && ownDirectoryProblem(runtime, DirOwner::User).empty()) {
            base = runtime;
        } else {
            base = "/tmp/" + std::string(name) + "-" + std::to_string(::geteuid());
            problem_ = makeOwnDirectory(base, DirOwner::Private);
        }
    } else {
        problem_ = ownDirectoryProblem(base, DirOwner::User);
    }
    if (!problem_.empty()) return InstanceFailed;
    lockPath_ = joinPath(base, std::string(name) + ".lock");
    socketPath_ = joinPath(base, std::string(name) + ".sock");

    lockFd_ = openOwnLock(lockPath_, &problem_);
    if (lockFd_ < 0) return InstanceFailed;
    // A non-blocking lock: EWOULDBLOCK means another process holds it, so this copy is the second.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        closeFd(lockFd_);
        if (err == EWOULDBLOCK) return InstanceSecond;
        problem_ = lockPath_ + ": " + std::strerror(err);
        return InstanceFailed;
    }

    // We hold the lock, so a socket file left behind is stale.
    sockaddr_un addr;
    if (!makeAddress(socketPath_, addr)) return InstanceFailed;
    ::unlink(socketPath_.c_str());
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return InstanceFailed;
    // A backlog of 8 lets several raise requests wait while the thread handles one.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 8) != 0) {
        closeFd(listenFd_);
        return InstanceFailed;
    }
    return InstanceFirst;
}

int SingleInstance::notifyFirst(unsigned timeoutMs) {
    sockaddr_un addr;
    if (!makeAddress(socketPath_, addr)) return InstanceFailed;
    // Example: with a 1000 ms time-out, connection attempts repeat every 20 ms until about one
    // second has passed; once a connection succeeds, the loop ends whether or not OK arrives.
    const uint64_t end = steadyTickMs() + timeoutMs;
    // The first copy may still be binding its socket: retry until the time is up.
    for (;;) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return InstanceFailed;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            int result = InstanceNoAnswer;
            if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) ==
                ssize_t(sizeof kRequest - 1)) {
                const uint64_t now = steadyTickMs();
                char reply[8] = {};
                // The reply wait uses only what is left of the same time-out; 0 is returned only
                // when the reply starts with OK.
                if (now < end && waitReadable(fd, int(end - now)) &&
                    ::recv(fd, reply, sizeof reply - 1, 0) > 0 &&
                    std::strncmp(reply, kAnswer, sizeof kAnswer - 1) == 0)
                    result = 0;
            }
            ::close(fd);
            return result;
        }
        ::close(fd);
        if (steadyTickMs() >= end) return InstanceNoAnswer;
        ::usleep(20000);
    }
}

int SingleInstance::listen(WindowLoop& loop, std::function<void()> onRaise) {
    // Works only after acquire made this copy the first, and only once.
    if (listenFd_ < 0 || thread_.joinable()) return InstanceFailed;
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) return InstanceFailed;
    // The listening thread only posts MsgActivate, so where onRaise runs depends on how this loop
    // handles posted messages.
    loop.setHandler(MsgActivate, [onRaise = std::move(onRaise)](uintptr_t, intptr_t) {
        if (onRaise) onRaise();
        return intptr_t(0);
    });
    thread_ = std::thread(&SingleInstance::serve, this, &loop);
    return 0;
}

void SingleInstance::serve(WindowLoop* loop) {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        // Any byte on the wake pipe, written by the destructor, or a poll error ends the thread.
        if (r < 0 || fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        char request[16] = {};
        // A client has at most one second to send its request; any request other than RAISE is
        // closed without an answer.
        if (waitReadable(fd, 1000) && ::recv(fd, request, sizeof request - 1, 0) > 0 &&
            std::strncmp(request, kRequest, sizeof kRequest - 1) == 0) {
            // Posted, not sent: this thread never waits for the window thread,
            // so stopping it can never deadlock.
            loop->post(MsgActivate, 0, 0);
            ::send(fd, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
        }
        ::close(fd);
    }
}

}  // namespace bx
