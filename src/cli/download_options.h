// The command line of `braxo-cli download`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codedata/custom_id.h"
#include "codedata/download_project.h"

namespace bx::cli {

struct DownloadOptions {
    std::string model;       // --chip
    std::string paramsFile;  // --params; empty: the saved block or the plug-in's defaults
    uint32_t limit = codedata::kNoLimit;  // --limit
    bool fillOn = false;                  // --fill
    std::string fillText;
    codedata::CustomIdSettings customId;  // --id ...; enabled only when given
    std::string device;                   // -d; empty: the only programmer
    uint64_t idStride = 0;                // --id-stride; 0: the limit
    std::vector<std::string> files;       // FILE[@ADDR] in load order
    std::string remote;                   // --remote NAME|ADDR; empty: a local programmer
    bool help = false;
};

// -d names several programmers ("all", or a list with commas).
bool namesSeveralDevices(const std::string& selector);

// False with *problem on a bad command line; the limit, fill and custom ID
// texts are checked here with the main window's messages.
bool parseDownloadOptions(int argc, char** argv, DownloadOptions* out, std::string* problem);

}  // namespace bx::cli
