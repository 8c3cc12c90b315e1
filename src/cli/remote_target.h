// The value of --remote: a client's name (as its search reply or
// announcement gives it) or its dotted IPv4 address.
#pragma once

#include <cstdint>
#include <string>

namespace bx::cli {

// False with *problem when the value can name no client (empty, control
// characters).
bool checkRemoteTarget(const std::string& target, std::string* problem);

}  // namespace bx::cli
