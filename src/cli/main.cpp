// braxo-cli: the programmer host's core driven from the command line.
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "platform/data_dir.h"

namespace {

// Lists every command in the table with its summary, then describes the data directory.
void usage(FILE* out) {
    std::fprintf(out, "usage: braxo-cli COMMAND [OPTIONS]...\n\ncommands:\n");
    int n = 0;
    const bx::cli::Command* table = bx::cli::commandTable(&n);
    for (int i = 0; i < n; ++i) std::fprintf(out, "  %-12s %s\n", table[i].name, table[i].summary);
    std::fprintf(out, "\n'braxo-cli COMMAND --help' describes one command.\n");
    std::fprintf(out, "\n%s\n", bx::describeDataDir().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // A missing command prints the usage to stderr and returns 2; only a help flag prints to
    // stdout and returns 0.
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(stdout);
        return 0;
    }
    int n = 0;
    const bx::cli::Command* table = bx::cli::commandTable(&n);
    for (int i = 0; i < n; ++i)
        if (!std::strcmp(argv[1], table[i].name)) return table[i].run(argc - 1, argv + 1);
    std::fprintf(stderr, "braxo-cli: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
