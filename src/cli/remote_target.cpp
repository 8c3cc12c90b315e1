/*
 * Checks a --remote value before any network work: it must be non-empty and free of ASCII control
 * bytes.
 */
#include "cli/remote_target.h"

#include "platform/text.h"

namespace bx::cli {

bool checkRemoteTarget(const std::string& target, std::string* problem) {
    if (target.empty()) {
        *problem = "--remote needs a client name or IPv4 address";
        return false;
    }
    // Bytes from 0x80 up pass, so UTF-8 names are accepted.
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7F) {
            *problem = "--remote " + escapeControls(target) + ": control characters in the name";
            return false;
        }
    return true;
}

}  // namespace bx::cli
