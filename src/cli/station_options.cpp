/*
 * Parses the station command line from left to right. --accept-any is a flag; --name, --server and
 * --accept-from each take the next argument; anything else is an error. Each value is checked as
 * it is read. The two access options are checked against each other only after the last argument.
 */
#include "cli/station_options.h"

#include <cstring>

#include "platform/text.h"

namespace bx::cli {

namespace {

// A client name travels in GBK with at most this many bytes.
constexpr size_t kMaxNameBytes = 127;

bool fail(std::string* problem, const std::string& text) {
    *problem = text;
    return false;
}

bool hasControls(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

bool parseStationOptions(int argc, char** argv, StationOptions* o, std::string* problem) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help ends parsing at once, so later arguments and the access check are skipped.
        if (arg == "--help" || arg == "-h") {
            o->help = true;
            return true;
        }
        if (arg == "--accept-any") {
            o->acceptAny = true;
            continue;
        }
        if (arg != "--name" && arg != "--server" && arg != "--accept-from")
            return fail(problem, (arg.size() > 1 && arg[0] == '-' ? "unknown option "
                                                                  : "unexpected argument ") +
                                     escapeControls(arg));
        // A value option given as the last argument has no value to take.
        if (i + 1 >= argc) return fail(problem, arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--name") {
            bool lossy = false;
            if (value.empty()) return fail(problem, "--name: the name is empty");
            if (hasControls(value))
                return fail(problem, "--name " + escapeControls(value) + ": control characters");
            // The name must convert to GBK without loss and fit kMaxNameBytes there, since its
            // UTF-8 length can differ from its GBK length.
            const std::string gbk = utf8ToGbk(value, &lossy);
            if (lossy) return fail(problem, "--name " + value + ": not expressible in GBK");
            if (gbk.size() > kMaxNameBytes)
                return fail(problem, "--name " + value + ": longer than 127 bytes in GBK");
            o->name = value;
        } else if (arg == "--server") {
            AddressRange server;
            // parseAddressRange also accepts ADDR/BITS, so a slash is rejected to allow a single
            // host only.
            if (!parseAddressRange(value, &server) || value.find('/') != std::string::npos)
                return fail(problem, "--server " + escapeControls(value) +
                                         ": not a dotted IPv4 address (e.g. 192.168.1.10)");
            o->server = value;
        } else {
            AddressRange range;
            if (!parseAddressRange(value, &range))
                return fail(problem, "--accept-from " + escapeControls(value) +
                                         ": not ADDR or ADDR/BITS (e.g. 10.0.0.5, "
                                         "192.168.1.0/24)");
            // Repeated --accept-from values accumulate rather than replace each other.
            o->acceptFrom.push_back(range);
        }
    }
    if (o->acceptAny && !o->acceptFrom.empty())
        return fail(problem, "--accept-any and --accept-from exclude each other");
    // Giving neither access option is an error, not a default.
    if (!o->acceptAny && o->acceptFrom.empty())
        return fail(problem,
                    "which PCs may connect: give --accept-from ADDR[/BITS] (repeatable) or "
                    "--accept-any");
    return true;
}

}  // namespace bx::cli
