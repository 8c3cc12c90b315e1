/*
 * Builds n default programmer configurations whose unique ids are defaultUniqueId of 1 through n.
 */
#include "programmer_rig.h"

namespace bx::usb::test {

std::vector<sim::ProgrammerConfig> programmers(int n) {
    std::vector<sim::ProgrammerConfig> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[size_t(i)].uniqueId = sim::defaultUniqueId(uint32_t(i) + 1);
    return out;
}

}  // namespace bx::usb::test
