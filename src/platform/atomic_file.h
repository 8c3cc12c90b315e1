// Whole-file reading and crash-safe rewriting. A rewrite goes to a temporary
// file in the target's directory, is flushed to disk and then renamed over
// the target, so a crash or a full disk leaves either the old or the new
// file, never a half-written one.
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
};

// Replaces the file at `path` with `bytes`. An existing target keeps its
// permission bits; a symbolic link is followed and its target replaced. On
// failure the target is untouched and the temporary file removed.
int writeFileAtomic(const std::string& path, std::string_view bytes);

// Reads a whole regular file into `out` (at most maxBytes; FileTooLarge beyond).
int readFile(const std::string& path, std::string& out, size_t maxBytes = size_t(1) << 30);

}  // namespace bx
