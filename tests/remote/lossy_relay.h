// Test support: a UDP relay between two endpoints that drops and duplicates
// datagrams at random (seeded), each direction on its own. The kernel here
// has no netem, so loss comes from here.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>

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
    int socketA_ = -1, socketB_ = -1;
    uint16_t portA_ = 0, portB_ = 0;
    NetAddress a_, b_;
    double loss_, duplication_;
    std::mt19937 random_;
    std::atomic<bool> stop_{false};
    std::atomic<int> dropped_{0}, duplicated_{0};
    std::thread thread_;
};

}  // namespace bx::remote::test
