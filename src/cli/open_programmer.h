// Opening the programmer a command works on: Parlink loaded, the list taken,
// the programmer chosen with -d (or the only one) kept on a port.
#pragma once

#include <string>

#include "cli/parlink_api.h"
#include "link/usb_port.h"

namespace bx::cli {

// Loads Parlink into api and attaches the chosen programmer to port; the
// reason (empty on success) when that fails.
std::string openProgrammer(const std::string& selector, ParlinkApi& api, link::UsbPort& port);

}  // namespace bx::cli
