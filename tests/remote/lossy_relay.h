// Test support: a UDP relay between two endpoints that drops and duplicates
// datagrams at random (seeded), each direction on its own. The kernel here
// has no netem, so loss comes from here.
//
// Whether a datagram is dropped or duplicated depends only on the seed, its
// direction, its bytes and how many copies of the same bytes went that way
// before: not on how the two directions and the retransmissions interleave,
// which changes with the machine's load. A seeded run thus loses the same
// frames every time.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <thread>
#include <utility>

#include "remote/net_endpoint.h"

namespace bx::remote::test {

class LossyRelay {
  public:
    // a and b: the two endpoints' addresses. a talks to portForA(), b to
    // portForB(); each sees the relay as its peer.
    LossyRelay(NetAddress a, NetAddress b, double loss, double duplication, uint32_t seed);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    uint16_t portForA() const { return portA_; }
    uint16_t portForB() const { return portB_; }
    int dropped() const { return dropped_; }
    int duplicated() const { return duplicated_; }

  private:
    void run();
    // The fate of the next copy of these bytes going from side: two chances in [0, 1).
    std::pair<double, double> chances(int side, const uint8_t* data, size_t n);
    int socketA_ = -1, socketB_ = -1;
    uint16_t portA_ = 0, portB_ = 0;
    NetAddress a_, b_;
    double loss_, duplication_;
    uint32_t seed_;
    std::map<std::pair<int, uint64_t>, uint32_t> copies_;  // (side, bytes' hash) → copies seen
    std::atomic<bool> stop_{false};
    std::atomic<int> dropped_{0}, duplicated_{0};
    std::thread thread_;
};

}  // namespace bx::remote::test
