#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/paths.h"

namespace bx {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int writeFileAtomic(const std::string& path, std::string_view bytes) {
    std::string target = path;
    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) target = resolved;
    }
    const std::string dir = dirName(target);
    // A new file gets 0666 less the umask (applied by open); a rewritten one
    // keeps its bits.
    std::string temp;
    int fd = -1;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = joinPath(dir, "." + baseName(target) + "." + std::to_string(::getpid()) + "." +
                                 std::to_string(counter++) + ".tmp");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return FileOpenFailed;

    int code = FileOk;
    if (exists) ::fchmod(fd, st.st_mode & 07777);
    if (!writeAll(fd, bytes)) code = FileWriteFailed;
    if (code == FileOk && ::fsync(fd) != 0) code = FileSyncFailed;
    if (::close(fd) != 0 && code == FileOk) code = FileSyncFailed;
    if (code == FileOk && ::rename(temp.c_str(), target.c_str()) != 0) code = FileRenameFailed;
    if (code != FileOk) {
        ::unlink(temp.c_str());
        return code;
    }
    syncDirectory(dir);
    return FileOk;
}

int readFile(const std::string& path, std::string& out, size_t maxBytes) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileOpenFailed;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileReadFailed;
    }
    if (size_t(st.st_size) > maxBytes) {
        ::close(fd);
        return FileTooLarge;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            out.clear();
            return FileReadFailed;
        }
        if (n == 0) break;
        if (out.size() + size_t(n) > maxBytes) {
            ::close(fd);
            out.clear();
            return FileTooLarge;
        }
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    return FileOk;
}

}  // namespace bx
