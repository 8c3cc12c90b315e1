// USB programmers emulated with umockdev: each simulated programmer appears
// as a USB device on bus 1 (vendor:product kTestVendor:kTestProduct), and an
// ioctl handler answers the usbdevfs requests libusb makes for it with the
// programmer's behaviour. Needs the process to run under umockdev-wrapper
// (LD_PRELOAD of libumockdev-preload).
//
// umockdev calls the handler on a thread of its own; all state is guarded by
// one lock. Plugging and unplugging go through a bus thread, so a programmer
// can leave the bus in the middle of a request.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sim/programmer_core.h"

namespace bx::usb::test {

constexpr uint16_t kTestVendor = 0x1209;  // test ids, configured through PARLINK_USB_IDS
constexpr uint16_t kTestProduct = 0x0001;

// True when the umockdev preload library is loaded into this process.
bool umockdevPreloaded();

class EmulatedBus {
  public:
    EmulatedBus();
    ~EmulatedBus();
    EmulatedBus(const EmulatedBus&) = delete;
    EmulatedBus& operator=(const EmulatedBus&) = delete;

    // Plugs a new programmer in; returns its index.
    int plug(const sim::ProgrammerConfig& config);
    int count() const;
    void withCore(int index, const std::function<void(sim::ProgrammerCore&)>& fn);
    // Unplugs the programmer and plugs it in again (at a new address) after awayMs.
    void leaveBus(int index, uint32_t awayMs);
    bool onBus(int index) const;
    // A host has claimed the programmer's interface.
    bool claimed(int index) const;
    std::optional<sim::ReceivedTransfer> lastTransfer(int index) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace bx::usb::test
