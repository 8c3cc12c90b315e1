// Where the path family's programmer sockets live.
#pragma once

#include <string>

namespace bx::usb {

// $PARLINK_DEVICE_DIR when set and not empty, else $XDG_RUNTIME_DIR/parlink,
// else /tmp/parlink-<uid>. No trailing slash.
std::string deviceDir();

// Why dir may not serve as a device directory; empty when it may. Whoever
// can create files in it can stand in for a programmer, so it must be the
// user's own (or root's) and closed to other writers; the default under /tmp,
// a name anyone can take first, must be the user's own and private (0700).
std::string deviceDirProblem(const std::string& dir);

// Creates dir when missing (0700) and checks it as deviceDirProblem does.
// Empty on success, else the reason.
std::string makeDeviceDir(const std::string& dir);

}  // namespace bx::usb
