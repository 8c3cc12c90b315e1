// braxo-cli info: the information block of one programmer, as Braxo logs it
// after connecting.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/device_choice.h"
#include "cli/parlink_api.h"
#include "link/programmer_info.h"
#include "link/usb_port.h"
#include "ui/line_ends.h"

namespace bx::cli {

namespace {

const char kUsage[] =
    "usage: braxo-cli info [-d INDEX|ID]\n"
    "\n"
    "Connects to a programmer and prints its information block: firmware,\n"
    "IAP and hardware versions and the programming counters.\n"
    "\n"
    "  -d INDEX   the programmer with this number in 'braxo-cli list' (from 1)\n"
    "  -d ID      the programmer whose id is these 24 hexadecimal digits, or\n"
    "             starts with them (at least 4, naming one programmer only)\n"
    "-d may be left out when exactly one programmer is attached.\n"
    "Exit status 0 on success, else 1 with the reason on stderr.\n";

// Prints the reason with the command prefix and always gives exit status 1.
int fail(const std::string& why) {
    std::fprintf(stderr, "braxo-cli info: %s\n", why.c_str());
    return 1;
}

}  // namespace

int runInfo(int argc, char** argv) {
    std::string selector;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // If "-d" is the last argument, neither branch matches, because argv[i][2] is '\0'. It is
        // then reported as unexpected, with exit 2.
        if (!std::strcmp(argv[i], "-d") && i + 1 < argc) {
            selector = argv[++i];
        } else if (!std::strncmp(argv[i], "-d", 2) && argv[i][2]) {
            selector = argv[i] + 2;
        } else {
            std::fprintf(stderr, "braxo-cli info: unexpected argument '%s' (see --help)\n",
                         argv[i]);
            return 2;
        }
    }
    ParlinkApi api;
    std::string error;
    if (!api.load(&error)) return fail(error);
    // The port is declared outside the block so that it outlives the DeviceList. The list is
    // dropped once the chosen entry has been taken into the port.
    link::UsbPort port(api.freeDevList);
    {
        DeviceList list(api);
        std::vector<const uint8_t*> ids;
        for (int i = 0; i < list.count(); ++i) ids.push_back(list.deviceId(i));
        int index = chooseDevice(ids, selector, &error);
        if (index < 0) {
            const std::string problem = api.problem();
            // The loader's problem is appended only when nothing was enumerated, e.g. "no
            // programmer found: <problem>".
            return fail(list.count() == 0 && !problem.empty() ? error + ": " + problem : error);
        }
        port.attach(list.take(index));
    }
    if (!port.node) return fail("the programmer could not be kept open");
    uint8_t record[link::kInfoRecordLength];
    // Only a reply of exactly kInfoRecordLength bytes counts; a short record is a failure.
    if (link::queryInfo(port, record, sizeof record) != link::kInfoRecordLength)
        return fail("the programmer did not send its information record");
    std::fputs(ui::lfLineEnds(link::formatInfo(record)).c_str(), stdout);
    return 0;
}

}  // namespace bx::cli
