// Code files named on the command line: FILE or FILE@ADDR (a raw binary at
// the hexadecimal address ADDR), read as the main window's "添加" reads them.
#pragma once

#include <string>

#include "codedata/code_image.h"

namespace bx::cli {

enum CodeFileArgResult : int {
    CodeFileLoaded = 0,
    CodeFileReadFailed = 1,   // reported on stderr
    CodeFileBadArgument = 2,  // reported on stderr; a usage error
};

// Reads one file argument into *image (gaps up to 512 bytes closed, as
// after "添加"). Failures are reported on stderr as "braxo-cli COMMAND: ..."
// with the path and, for a read failure, the line and reason.
int loadCodeFileArgument(const char* command, const std::string& arg, codedata::CodeImage* image);

// The path part of a file argument (without "@ADDR").
std::string codeFilePath(const std::string& arg);

}  // namespace bx::cli
