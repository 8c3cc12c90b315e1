#include "sim/receive_check.h"

namespace bx::sim {

bool checkReceived(const uint8_t*, uint32_t, const std::vector<uint8_t>&) {
    return true;
}

}  // namespace bx::sim
