// The programmer's check of a received project or firmware package before it
// answers the verdict 199. The check opens the sealed data with keys derived
// from the programmer's identity; until that check exists every complete
// transfer passes.
#pragma once

#include <cstdint>
#include <vector>

namespace bx::sim {

// identity: the programmer's 16-byte identification; jobType 187, 188 or 196.
bool checkReceived(const uint8_t* identity, uint32_t jobType, const std::vector<uint8_t>& data);

}  // namespace bx::sim
