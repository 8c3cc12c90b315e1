/*
 * Turns one command-line file argument into code in a CodeImage. splitFileArgument separates an
 * optional "@ADDR" suffix, but only when the whole argument is not itself an existing path. A .bin
 * extension then requires that address, parsed as hexadecimal; any other file must not carry one
 * and is read as a code file. After a successful read, near blocks are joined. Every failure is
 * printed to stderr and returned as CodeFileBadArgument or CodeFileReadFailed.
 */
#include "cli/code_file_args.h"

#include <sys/stat.h>

#include <cstdio>

#include "codedata/code_file.h"
#include "codedata/code_texts.h"
#include "codedata/join_blocks.h"
#include "platform/atomic_file.h"
#include "platform/text.h"

namespace bx::cli {

namespace {

using namespace bx::codedata;

// Any successful stat counts, so a directory of that name also keeps its "@".
bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// FILE or FILE@ADDR; a name that exists as it is keeps any "@" it holds.
void splitFileArgument(const std::string& arg, std::string* path, std::string* address,
                       bool* hasAddress) {
    // The last "@" is used: "a@b@8000" splits into path "a@b" and address "8000".
    const size_t at = arg.rfind('@');
    *hasAddress = at != std::string::npos && !isFile(arg);
    *path = *hasAddress ? arg.substr(0, at) : arg;
    *address = *hasAddress ? arg.substr(at + 1) : std::string();
}

// Accepts 1 to 8 hex digits, so every accepted value fits in 32 bits: "8000000" gives 0x08000000.
// Anything longer or empty is rejected, and *value is left untouched on failure.
bool parseAddress(const std::string& text, uint32_t* value) {
    if (text.empty() || text.size() > 8) return false;
    uint32_t v = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return false;
        v = v << 4 | uint32_t(digit);
    }
    *value = v;
    return true;
}

int badArgument(const char* command, const std::string& problem) {
    std::fprintf(stderr, "braxo-cli %s: %s (see --help)\n", command, problem.c_str());
    return CodeFileBadArgument;
}

int readFailure(const char* command, CodeMessageId message, const std::string& path,
                const ReadError& error) {
    // A file that cannot be opened: the system's reason follows.
    std::string detail = readFailureLogText(path, error);
    const std::string& problem = fileProblem();
    // The system's reason is appended only when fileProblem() names this very path; slicing off
    // the path keeps ": reason".
    if (error.status == codedata::ReadCannotOpen && problem.rfind(path + ": ", 0) == 0)
        detail += problem.substr(path.size());
    std::fprintf(stderr, "braxo-cli %s: %s\n  %s\n", command,
                 escapeControls(formatCodeMessage(message, path)).c_str(),
                 escapeControls(detail).c_str());
    return CodeFileReadFailed;
}

}  // namespace

// Uses the same split as loading, so an existing file whose name contains "@" keeps its whole
// name.
std::string codeFilePath(const std::string& arg) {
    std::string path, address;
    bool hasAddress = false;
    splitFileArgument(arg, &path, &address, &hasAddress);
    return path;
}

int loadCodeFileArgument(const char* command, const std::string& arg, CodeImage* image) {
    std::string path, addressText;
    bool hasAddress = false;
    splitFileArgument(arg, &path, &addressText, &hasAddress);
    ReadError error;
    // The extension alone decides between a raw binary and a parsed code file.
    if (isRawBinaryExtension(fileExtension(path))) {
        uint32_t address = 0;
        if (!hasAddress) return badArgument(command, "a .bin file needs @ADDR: " + arg);
        if (!parseAddress(addressText, &address))
            return badArgument(command, "not a hexadecimal address: " + arg);
        if (!loadRawBinary(*image, path, address, &error))
            return readFailure(command,
                               error.status == ReadCannotOpen ? MsgOpenFailed : MsgLoadFailed, path,
                               error);
    } else {
        if (hasAddress) return badArgument(command, "only a .bin file takes @ADDR: " + arg);
        if (!readCodeFile(*image, path, &error))
            return readFailure(command, MsgOpenFailed, path, error);
        // Overlapping data is only a warning: the image is still used.
        if (error.overlap)
            std::fprintf(stderr, "braxo-cli %s: %s: %s\n", command, path.c_str(),
                         describeOverlap(error).c_str());
    }
    // A nonzero result from the join is reported as an out-of-memory read failure.
    if (joinNearBlocks(*image, kLoadJoinGap, kLoadJoinFill) != 0)
        return readFailure(command, MsgOpenFailed, path, ReadError{ReadOutOfMemory, 0, 0, 0});
    return CodeFileLoaded;
}

}  // namespace bx::cli
