// Listening SEQPACKET sockets for the simulated programmers.
#pragma once

#include <string>

namespace bx::sim {

// Creates dir and its parents (mode 0700) when missing and checks that only
// the user (or root) can create files in it. False with *error.
bool makeDeviceDir(const std::string& dir, std::string* error);

// Listens on path, replacing a socket file nobody listens on any more.
// The descriptor (non-blocking), or -1 with *error (EADDRINUSE: someone
// listens there).
int listenAt(const std::string& path, std::string* error, int* errorCode = nullptr);

// Listens on dir/prog-NNN for the first NNN at or after *number that nobody
// listens on; *number and *path get the name taken. -1 with *error.
int listenAtFreeName(const std::string& dir, int* number, std::string* path, std::string* error);

}  // namespace bx::sim
