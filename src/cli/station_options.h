// The command line of `braxo-cli station`.
#pragma once

#include <string>
#include <vector>

#include "cli/address_filter.h"

namespace bx::cli {

struct StationOptions {
    std::string name;                      // --name; empty: the configured name, else the host name
    std::string server;                    // --server: announcements go there (dotted IPv4)
    std::vector<AddressRange> acceptFrom;  // --accept-from, in the order given
    bool acceptAny = false;                // --accept-any
    bool help = false;
};

// False with *problem (naming the argument) on a bad command line. One of
// --accept-from and --accept-any is needed; they exclude each other.
bool parseStationOptions(int argc, char** argv, StationOptions* out, std::string* problem);

}  // namespace bx::cli
