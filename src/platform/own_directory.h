// Directories only the user controls. Places such as device directories,
// dump directories and the single-instance lock must not be reachable by
// other users: whoever may create files there can plant sockets, links or
// locks of their own.
#pragma once

#include <string>

namespace bx {

enum class DirOwner {
    UserOrRoot,  // the user's own or root's
    User,        // the user's own only
    Private,     // the user's own, not a link, no access for group or others
};

// Why dir is not a directory the user controls; empty when it is. It must
// exist as a directory of the owner asked for, that neither the group (unless
// it is the user's own group) nor others may write; a symbolic link to it
// must be the user's or root's.
std::string ownDirectoryProblem(const std::string& dir, DirOwner owner);

// Creates dir (mode 0700, parents too) when missing, then checks it as
// ownDirectoryProblem does. Empty on success, else the reason with the path.
std::string makeOwnDirectory(const std::string& dir, DirOwner owner);

}  // namespace bx
