// braxo-cli list: one line per attached programmer.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/parlink_api.h"
#include "link/device_id.h"

namespace bx::cli {

namespace {

const char kUsage[] =
    "usage: braxo-cli list\n"
    "\n"
    "Lists the attached programmers, one a line: the number (used with -d),\n"
    "the 24 hexadecimal digits of the programmer's id, its firmware version\n"
    "and the driver family (path: programmer sockets such as progsim's;\n"
    "libusb: USB devices with a configured vendor:product id).\n"
    "When a programmer was found but could not be opened, says why on stderr\n"
    "(for USB usually permissions: see braxo-cli udev-rule --help).\n"
    "Exit status 0 when at least one programmer is listed, else 1.\n";

}  // namespace

// Any argument other than a help flag ends with exit 2. Arguments are checked in order, so "list
// foo --help" fails at "foo".
int runList(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "braxo-cli list: unexpected argument '%s'\n", argv[i]);
        return 2;
    }
    ParlinkApi api;
    std::string error;
    if (!api.load(&error)) {
        std::fprintf(stderr, "braxo-cli list: %s\n", error.c_str());
        return 1;
    }
    DeviceList list(api);
    // Read after the enumeration so that it can describe programmers found during it but left out
    // of the list.
    const std::string problem = api.problem();
    if (list.count() == 0) {
        std::fprintf(stderr, "braxo-cli list: no programmer found%s%s\n",
                     problem.empty() ? "" : ": ", problem.c_str());
        return 1;
    }
    for (int i = 0; i < list.count(); ++i) {
        const uint8_t* id = list.deviceId(i);
        // The printed number is i + 1, the same 1-based INDEX that chooseDevice turns back into i.
        std::printf("%d  %s  %s  %s\n", i + 1, link::formatDeviceId(id).c_str(),
                    link::formatVersion(link::deviceVersion(id)).c_str(),
                    familyName(list.node(i).kind));
    }
    // Exit status stays 0 whenever at least one programmer is listed, even if others could not be
    // opened.
    if (!problem.empty()) std::fprintf(stderr, "braxo-cli list: not listed: %s\n", problem.c_str());
    return 0;
}

}  // namespace bx::cli
