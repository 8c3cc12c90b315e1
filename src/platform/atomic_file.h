// Whole-file reading and crash-safe rewriting. A rewrite goes to a temporary
// file in the target's directory, is flushed to disk and then renamed over
// the target, so a crash or a full disk leaves either the old or the new
// file, never a half-written one.
//
// Files in places other users can reach are untrusted: a rewrite never
// follows a symbolic link another user owns and never writes into a
// directory another user owns or may write without the sticky bit (nor over
// another user's file in a shared sticky directory such as /tmp), whatever
// the system's own link protection says. A read never blocks on a FIFO or a
// device: anything but a regular file is refused at once.
#pragma once

#include <string>
#include <string_view>

namespace bx {

enum : int {
    FileOk = 0,
    FileOpenFailed = -1,    // cannot create the temporary file / open the file
    FileWriteFailed = -2,   // short write (disk full, file size limit, I/O error)
    FileSyncFailed = -3,    // fsync or close failed
    FileRenameFailed = -4,  // rename over the target failed
    FileReadFailed = -5,
    FileTooLarge = -6,
    FileNotRegular = -7,  // a FIFO, device, socket or directory where a file belongs
    FileUnsafe = -8,      // another user's link, directory or file in the way
};

// Replaces the file at `path` with `bytes`. An existing target keeps its
// permission bits; a symbolic link of the user's own (or root's) is followed
// and its target replaced. On failure the target is untouched, the temporary
// file removed and fileProblem() says why.
int writeFileAtomic(const std::string& path, std::string_view bytes);

// Opens a regular file for reading without blocking on a FIFO or device;
// anything else is refused (fileProblem() says why). The descriptor, or -1.
int openRegularFile(const std::string& path);

// Reads a whole regular file into `out` (at most maxBytes; FileTooLarge beyond).
int readFile(const std::string& path, std::string& out, size_t maxBytes = size_t(1) << 30);

// Why the last failing readFile or writeFileAtomic of this thread failed:
// "<path>: <reason>" (e.g. "/tmp/out.bin: No space left on device"). Empty
// after a success.
const std::string& fileProblem();

// The kind of a file that is not a regular one, in words ("a FIFO", ...).
std::string fileKindText(unsigned mode);

}  // namespace bx
