// nelvo-cli's command line.
#pragma once

#include <string>
#include <vector>

namespace bx::bus::cli {

enum class Command {
    Ports,
    Status,
    Program,
    Config,
    Sum,
    TargetSum,
    SetAddress,
    IdUpdate,
    IdSet,
    IdClear
};

struct CliOptions {
    std::string port;  // -p; empty: the last port the system lists
    int address = 1;   // -a
    bool showFrames = false;
    Command command = Command::Status;
    bool broadcast = false;  // program --broadcast
    bool follow = false;     // program --follow
    int newAddress = 0;      // set-address N
    std::string hex;         // id update / id set value
    std::string at;          // id set --at
};

// Parses argv (without the program name). False with *error for bad usage.
bool parseCliOptions(const std::vector<std::string>& args, CliOptions* out, std::string* error);

extern const char kCliUsage[];

}  // namespace bx::bus::cli
