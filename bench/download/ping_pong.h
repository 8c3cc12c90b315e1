// The bare exchange a download is measured against: the same number and
// sizes of messages as a download job of a project, sent over the same kind
// of socket (AF_UNIX SOCK_SEQPACKET) between two threads with blocking calls,
// the peer checking the sealed project before its verdict as the programmer
// does. What a download takes beyond this is what the host adds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bx::bench {

// One message the host sends (with the channel byte the path family adds)
// and how many 8-byte replies it gets.
struct Exchange {
    size_t sent;
    int replies;
};

// The messages of a download job of `length` bytes in `piece`-byte pieces:
// the opening command, the size, the pieces, the closing 249 and the verdict.
std::vector<Exchange> downloadExchanges(size_t length, size_t piece);

// Time of one ping-pong of exchanges in ms (negative when the peer's check
// of `sealed`, a project sealed for `id`, fails).
double timePingPong(const std::vector<Exchange>& exchanges, const uint8_t* id,
                    const std::vector<uint8_t>& sealed);

// The median of the values (0 for none).
double median(std::vector<double> values);

}  // namespace bx::bench
