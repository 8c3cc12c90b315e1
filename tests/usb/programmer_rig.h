// The simulated programmers a test talks to through Parlink, whichever
// device family serves them: programmer sockets (kind 1) or emulated USB
// devices (kind 2). Each test binary provides makeRig() for its family, so
// the same tests run against both.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "sim/programmer_core.h"

namespace bx::usb::test {

class ProgrammerRig {
  public:
    virtual ~ProgrammerRig() = default;
    virtual int kind() const = 0;
    // Attaches the programmers; Parlink lists them in this order.
    virtual void start(const std::vector<sim::ProgrammerConfig>& configs) = 0;
    virtual void withCore(int index, const std::function<void(sim::ProgrammerCore&)>& fn) = 0;
    // Detaches the programmer and attaches it again after awayMs.
    virtual void leaveBus(int index, uint32_t awayMs) = 0;
    virtual bool onBus(int index) = 0;
    // Opened by a host right now.
    virtual bool connected(int index) = 0;
    virtual std::optional<sim::ReceivedTransfer> lastTransfer(int index) = 0;

    void setFaults(int index, const sim::Faults& faults) {
        withCore(index, [&](sim::ProgrammerCore& core) { core.setFaults(faults); });
    }
};

std::unique_ptr<ProgrammerRig> makeRig();

// Configurations of n programmers with distinct ids (…01, …02, …).
std::vector<sim::ProgrammerConfig> programmers(int n);

// Waits (polling) until done() holds or timeoutMs passed; returns done().
inline bool eventually(const std::function<bool()>& done, int timeoutMs = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace bx::usb::test
