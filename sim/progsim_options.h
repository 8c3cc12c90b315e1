// progsim's command line.
#pragma once

#include <string>
#include <vector>

#include "sim/programmer_config.h"

namespace bx::sim {

struct ProgsimOptions {
    int count = 1;
    std::string dir;      // empty: the device directory Parlink looks in
    std::string dumpDir;  // empty: accepted projects are not written out
    ProgrammerConfig base;
    bool idGiven = false;
    int faultyIndex = -1;       // faults apply to this programmer only; -1: to all
    uint32_t leaveAfterMs = 0;  // 0: never
    bool verbose = false;
    bool help = false;
};

// False with *error on a bad command line.
bool parseProgsimOptions(int argc, char** argv, ProgsimOptions& out, std::string* error);
std::string progsimHelp();
// One configuration per programmer: ids counted up from --id, faults where asked.
std::vector<ProgrammerConfig> programmerConfigs(const ProgsimOptions& options);

// "1.2.0.3" → 0x1203 (four numbers 0-15); false when malformed.
bool parseVersion4(const std::string& text, uint32_t* value);
// 24 hexadecimal digits → 12 bytes.
bool parseUniqueId(const std::string& text, UniqueId* id);

}  // namespace bx::sim
