/*
 * Checks a directory's owner and mode with lstat, following a symbolic link only after the link's
 * own owner has passed. makeOwnDirectory creates each component of a path with mkdir and then runs
 * the same check. Each failure returns text naming the path; empty text means the check passed.
 */
#include "platform/own_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bx {

namespace {

std::string modeText(unsigned mode) {
    char text[8];
    // Keeps only the permission and special bits as four octal digits: a directory of mode 040755
    // shows as 0755.
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

bool trusted(uid_t uid, DirOwner owner) {
    return uid == ::geteuid() || (owner == DirOwner::UserOrRoot && uid == 0);
}

}  // namespace

std::string ownDirectoryProblem(const std::string& dir, DirOwner owner) {
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return dir + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode)) {
        if (owner == DirOwner::Private) return dir + ": a symbolic link, not a private directory";
        if (!trusted(st.st_uid, DirOwner::UserOrRoot))
            return dir + ": a symbolic link owned by another user (uid " +
                   std::to_string(st.st_uid) + ")";
        if (::stat(dir.c_str(), &st) != 0) return dir + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return dir + ": not a directory";
    if (!trusted(st.st_uid, owner))
        return dir + ": owned by another user (uid " + std::to_string(st.st_uid) + ")";
    // Group write is accepted only when the directory's group is the process's effective group.
    const bool groupWrites = (st.st_mode & S_IWGRP) && st.st_gid != ::getegid();
    if ((st.st_mode & S_IWOTH) || groupWrites)
        return dir + ": other users may write it (mode " + modeText(st.st_mode) + ")";
    if (owner == DirOwner::Private && (st.st_mode & 077))
        return dir + ": not private (mode " + modeText(st.st_mode) + ")";
    return {};
}

std::string makeOwnDirectory(const std::string& dir, DirOwner owner) {
    if (dir.empty()) return "no directory given";
    // Each prefix that ends before a slash, then the whole path, is made in turn: for "/a/b", that
    // is "/a", then "/a/b"; EEXIST is ignored.
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at < dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot create " + part + ": " + std::strerror(errno);
    }
    return ownDirectoryProblem(dir, owner);
}

}  // namespace bx
