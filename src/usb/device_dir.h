// Where the path family's programmer sockets live.
#pragma once

#include <string>

namespace bx::usb {

// $PARLINK_DEVICE_DIR when set and not empty, else $XDG_RUNTIME_DIR/parlink,
// else /tmp/parlink-<uid>. No trailing slash.
std::string deviceDir();

}  // namespace bx::usb
