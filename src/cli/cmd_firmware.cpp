// braxo-cli firmware make: turns a firmware HEX file into an encrypted
// firmware file, with the same steps and checks as the maker dialog.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/firmware_file.h"

namespace bx::cli {

// Defined in cmd_firmware_update.cpp; runFirmware hands it every argument after "update".
int runFirmwareUpdate(const std::vector<std::string>& args);

namespace {

const char kUsage[] =
    "usage: braxo-cli firmware make IN.hex OUT.binbx\n"
    "       braxo-cli firmware update [-d INDEX|ID] [--remote NAME|ADDR] FILE.binbx|FILE.hex\n"
    "\n"
    "Makes an encrypted firmware file from a firmware HEX file. The HEX data\n"
    "must form one block (gaps of up to 512 bytes are filled with FF) that\n"
    "starts at 0x08006000 and holds at most 0x1A000 bytes.\n"
    "Exit status 0 on success, else 1 with the reason on stderr.\n"
    "\n"
    "update: updates the firmware of the connected programmer, or of the programmer\n"
    "of another PC on the network with --remote (see firmware update --help).\n";

// Bad usage exits with 2, while runMake's failures exit with 1.
int usageError(const char* why) {
    std::fprintf(stderr, "braxo-cli firmware: %s (see --help)\n", why);
    return 2;
}

// makeFirmwareFile does the work. On failure its message, and its detail when present, go to
// stderr; on success its message goes to stdout.
int runMake(const std::vector<std::string>& args) {
    if (args.size() != 2) return usageError("make takes an input and an output file");
    const firmware::FirmwareOutcome made = firmware::makeFirmwareFile(args[0], args[1]);
    if (made.code != firmware::FirmwareOk) {
        std::fprintf(stderr, "%s\n", made.message.c_str());
        if (!made.detail.empty()) std::fprintf(stderr, "%s\n", made.detail.c_str());
        return 1;
    }
    std::printf("%s\n", made.message.c_str());
    return 0;
}

}  // namespace

int runFirmware(int argc, char** argv) {
    std::vector<std::string> args;
    // The update has its own help.
    if (argc > 1 && !std::strcmp(argv[1], "update"))
        return runFirmwareUpdate(std::vector<std::string>(argv + 2, argv + argc));
    for (int i = 1; i < argc; ++i) {
        // --help anywhere after the subcommand prints this usage, even after make's file names.
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        args.emplace_back(argv[i]);
    }
    if (args.empty()) return usageError("missing subcommand");
    // For "firmware make a.hex b.binbx", sub is "make" and runMake gets a.hex and b.binbx.
    const std::string sub = args.front();
    args.erase(args.begin());
    if (sub == "make") return runMake(args);
    return usageError(("unknown subcommand '" + sub + "'").c_str());
}

}  // namespace bx::cli
