// braxo-cli: one function per command. Each returns the process exit status
// (0 success, 1 failure with a one-line reason on stderr, 2 bad usage).
#pragma once

namespace bx::cli {

struct Command {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);  // argv[0] is the command name
};

// The table of commands, in the order `braxo-cli --help` lists them.
const Command* commandTable(int* count);

}  // namespace bx::cli
