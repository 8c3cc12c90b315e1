/*
 * Implements whole-file reading and rewriting over POSIX calls. A rewrite resolves symbolic links
 * by hand and checks the final target's directory. It then writes a uniquely named new file there,
 * fsyncs and closes it, renames it over the target and fsyncs the directory. Reads open without
 * blocking and check the file type before reading. Each failure stores "path: reason" in a
 * thread-local string that fileProblem returns, and each entry point clears that string first.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/paths.h"

namespace bx {

namespace {

constexpr int kMaxLinkHops = 40;

// Thread-local, so concurrent threads cannot overwrite each other's messages.
thread_local std::string tProblem;

int failWith(int code, const std::string& path, const std::string& reason) {
    tProblem = path + ": " + reason;
    return code;
}

int failErrno(int code, const std::string& path, int error) {
    return failWith(code, path, std::strerror(error));
}

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left) {
        ssize_t n = ::write(fd, p, left);
        // Interrupted writes are retried, and a partial write continues from where it stopped.
        if (n < 0 && errno == EINTR) continue;
        // A write of nothing is reported as ENOSPC, so the caller has an errno to show.
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Errors are ignored here: the rename has already happened, and this only asks for it to reach
    // the disk.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string modeText(unsigned mode) {
    char text[8];
    // The type bits are masked off: a directory of mode 040777 prints as "0777".
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

// Owners whose links and directories we trust: ourselves and root.
bool trustedOwner(uid_t uid) {
    return uid == ::geteuid() || uid == 0;
}

// Writable by someone other than the owner: by others, or by a group that
// is not our own.
bool othersMayWrite(const struct stat& st) {
    // Mode 0775 with our own effective group gives false; mode 0757 gives true.
    return (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid());
}

// Follows the links at path as long as each is ours (or root's). *target
// gets the final path, *st its status and *exists whether it exists.
int resolveTarget(const std::string& path, std::string* target, struct stat* st, bool* exists) {
    std::string at = path;
    for (int hop = 0;; ++hop) {
        // A missing path ends the walk with exists false. A link to a missing file therefore makes
        // that file the target, and the write creates it.
        if (::lstat(at.c_str(), st) != 0) {
            if (errno != ENOENT) return failErrno(FileOpenFailed, at, errno);
            *exists = false;
            break;
        }
        if (!S_ISLNK(st->st_mode)) {
            *exists = true;
            break;
        }
        // Checked before readlink. The message names the intermediate link when it is not the
        // first one.
        if (!trustedOwner(st->st_uid))
            return failWith(FileUnsafe, path,
                            (at == path ? std::string() : "the link " + at + " is ") +
                                "a symbolic link owned by another user (uid " +
                                std::to_string(st->st_uid) + "), not followed");
        if (hop >= kMaxLinkHops) return failErrno(FileOpenFailed, path, ELOOP);
        char buffer[PATH_MAX];
        ssize_t n = ::readlink(at.c_str(), buffer, sizeof buffer - 1);
        if (n <= 0) return failErrno(FileOpenFailed, at, n < 0 ? errno : ENOENT);
        std::string next(buffer, size_t(n));
        // A relative link is joined to the directory of the link itself, not to the working
        // directory.
        at = next.front() == '/' ? next : joinPath(dirName(at), next);
    }
    *target = at;
    // After the links are followed, an existing target must be a regular file.
    if (*exists && !S_ISREG(st->st_mode))
        return failWith(FileNotRegular, path, fileKindText(st->st_mode) + ", not a regular file");
    return FileOk;
}

// The directory a rewrite creates its temporary file in must be ours (or
// root's) and closed to others unless sticky; in a sticky shared directory
// an existing file of another user is not replaced. Problems are told for
// the path the caller named.
int checkDirectory(const std::string& path, const std::string& dir, const struct stat* old) {
    struct stat st;
    // stat follows links, so a linked directory is judged by what it points to.
    if (::stat(dir.c_str(), &st) != 0) return failErrno(FileOpenFailed, path, errno);
    if (!S_ISDIR(st.st_mode)) return failErrno(FileOpenFailed, path, ENOTDIR);
    if (!trustedOwner(st.st_uid))
        return failWith(FileUnsafe, path,
                        "the directory " + dir + " belongs to another user (uid " +
                            std::to_string(st.st_uid) + "), not written into");
    // The sticky bit lets a directory that others can write be used, since others then cannot
    // remove or rename files they do not own.
    if (othersMayWrite(st) && !(st.st_mode & S_ISVTX))
        return failWith(FileUnsafe, path,
                        "other users may write the directory " + dir + " (mode " +
                            modeText(st.st_mode) + "), not written into");
    if (old && othersMayWrite(st) && old->st_uid != ::geteuid())
        return failWith(FileUnsafe, path,
                        "a file of another user (uid " + std::to_string(old->st_uid) +
                            ") in a shared directory, not replaced");
    return FileOk;
}

}  // namespace

const std::string& fileProblem() {
    return tProblem;
}

std::string fileKindText(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return "a regular file";
        case S_IFDIR:
            return "a directory";
        case S_IFIFO:
            return "a FIFO";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        case S_IFSOCK:
            return "a socket";
        case S_IFLNK:
            return "a symbolic link";
        default:
            return "a special file";
    }
}

int writeFileAtomic(const std::string& path, std::string_view bytes) {
    tProblem.clear();
    std::string target;
    struct stat st;
    bool exists = false;
    if (int code = resolveTarget(path, &target, &st, &exists); code != FileOk) return code;
    const std::string dir = dirName(target);
    // The temporary file lives in the target's own directory, so rename stays within one
    // filesystem and replaces the target in one step.
    if (int code = checkDirectory(path, dir, exists ? &st : nullptr); code != FileOk) return code;
    // A new file gets 0666 less the umask (applied by open); a rewritten one
    // keeps its bits.
    std::string temp;
    int fd = -1;
    // The pid plus a process-wide atomic counter keeps names apart between threads and processes.
    // Only EEXIST earns another try, up to 100 in all.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = joinPath(dir, "." + baseName(target) + "." + std::to_string(::getpid()) + "." +
                                 std::to_string(counter++) + ".tmp");
        // O_EXCL with O_NOFOLLOW refuses anything already at the name, a symbolic link included,
        // instead of opening through it.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return failErrno(FileOpenFailed, path, errno);

    int code = FileOk;
    int error = 0;
    // st is the final target's status from resolveTarget; the fchmod result is not checked.
    if (exists) ::fchmod(fd, st.st_mode & 07777);
    // The first failure decides both code and errno, and later steps are skipped, except close,
    // which always runs.
    if (!writeAll(fd, bytes)) code = FileWriteFailed, error = errno;
    if (code == FileOk && ::fsync(fd) != 0) code = FileSyncFailed, error = errno;
    // A close failure after a good fsync still counts as a sync failure.
    if (::close(fd) != 0 && code == FileOk) code = FileSyncFailed, error = errno;
    if (code == FileOk && ::rename(temp.c_str(), target.c_str()) != 0)
        code = FileRenameFailed, error = errno;
    // Removing the temporary file leaves the target untouched on any failure, since rename is the
    // last step that can change it.
    if (code != FileOk) {
        ::unlink(temp.c_str());
        return failErrno(code, path, error);
    }
    syncDirectory(dir);
    return FileOk;
}

namespace {

// openRegularFile with the file's status; -1 and the code in *code.
int openRegular(const std::string& path, struct stat* st, int* code) {
    tProblem.clear();
    // Non-blocking, so a FIFO or a device cannot hold the open; the type is
    // checked before anything is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *code = failErrno(FileOpenFailed, path, errno);
        return -1;
    }
    if (::fstat(fd, st) != 0) {
        const int error = errno;
        ::close(fd);
        *code = failErrno(FileReadFailed, path, error);
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        ::close(fd);
        *code = failWith(FileNotRegular, path, fileKindText(st->st_mode) + ", not a regular file");
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor is back in blocking mode, so callers read from it normally.
    return fd;
}

}  // namespace

int openRegularFile(const std::string& path) {
    struct stat st;
    int code = FileOk;
    // The status and the code are dropped, but fileProblem still holds the reason.
    return openRegular(path, &st, &code);
}

int readFile(const std::string& path, std::string& out, size_t maxBytes) {
    out.clear();
    struct stat st;
    int code = FileOk;
    const int fd = openRegular(path, &st, &code);
    if (fd < 0) return code;
    // The size from fstat rejects an oversized file before anything is read.
    if (size_t(st.st_size) > maxBytes) {
        ::close(fd);
        return failWith(FileTooLarge, path, "larger than " + std::to_string(maxBytes) + " bytes");
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            out.clear();
            return failErrno(FileReadFailed, path, error);
        }
        if (n == 0) break;
        // Checked again while reading, since the file can grow after fstat: with maxBytes 100 and
        // st_size 80, 120 arriving bytes fail here, and out is cleared.
        if (out.size() + size_t(n) > maxBytes) {
            ::close(fd);
            out.clear();
            return failWith(FileTooLarge, path,
                            "larger than " + std::to_string(maxBytes) + " bytes");
        }
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    return FileOk;
}

}  // namespace bx
