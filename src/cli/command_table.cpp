/*
 * Holds the fixed table of command names, their one-line summaries and their entry functions,
 * which commandTable hands out together with its length.
 */
#include <cstdio>

#include "cli/commands.h"

namespace bx::cli {

// Add one declaration and one table row per command.
int runList(int argc, char** argv);
int runInfo(int argc, char** argv);
int runUdevRule(int argc, char** argv);
int runImage(int argc, char** argv);
int runFirmware(int argc, char** argv);
int runChips(int argc, char** argv);
int runDownload(int argc, char** argv);
int runRemote(int argc, char** argv);
int runStation(int argc, char** argv);

// The table is a function-local static, so the returned pointer stays valid for the whole run. The
// count is taken from the array size, so a new row needs no other change.
const Command* commandTable(int* count) {
    static const Command table[] = {
        {"version", "print the program version",
         [](int, char**) -> int {
             // The version command needs no options and is answered inline.
             std::printf("braxo-cli V2.0.0.1\n");
             return 0;
         }},
        {"list", "list the attached programmers", runList},
        {"info", "print a programmer's information block", runInfo},
        {"udev-rule", "print the udev rule for USB programmer access", runUdevRule},
        {"image", "load code files, list the combined image, save it", runImage},
        {"firmware", "make an encrypted firmware file, or update a programmer's firmware",
         runFirmware},
        {"chips", "list the chip database's models, or check a database file", runChips},
        {"download", "build a download project from code files and send it", runDownload},
        {"remote", "search the network for PCs running Braxo", runRemote},
        {"station", "serve this PC's programmers to remote sessions, without a window",
         runStation},
    };
    *count = static_cast<int>(sizeof table / sizeof table[0]);
    return table;
}

}  // namespace bx::cli
