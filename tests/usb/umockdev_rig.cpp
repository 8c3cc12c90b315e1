// Kind 2: the programmers are USB devices emulated with umockdev; Parlink
// reaches them through libusb. The binary must run under umockdev-wrapper:
// without the preload library every test fails instead of skipping.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "emulated_bus.h"
#include "programmer_rig.h"

namespace bx::usb::test {

namespace {

class UmockdevRig : public ProgrammerRig {
  public:
    UmockdevRig() {
        // Without the preload library libusb sees no emulated device: fail
        // (a skip would let a missing umockdev-wrapper pass for success).
        if (!umockdevPreloaded())
            ADD_FAILURE() << "LD_PRELOAD lacks libumockdev-preload: run under umockdev-wrapper";
        // An empty device directory: no programmer socket, so kind 2 is probed.
        std::string pattern = std::filesystem::temp_directory_path().string() + "/parlink-XXXXXX";
        if (mkdtemp(pattern.data())) dir_ = pattern;
        setenv("PARLINK_DEVICE_DIR", dir_.c_str(), 1);
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", kTestVendor, kTestProduct);
        setenv("PARLINK_USB_IDS", ids, 1);
    }
    ~UmockdevRig() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    int kind() const override { return 2; }
    void start(const std::vector<sim::ProgrammerConfig>& configs) override {
        for (const auto& c : configs) bus_.plug(c);
    }
    void withCore(int index, const std::function<void(sim::ProgrammerCore&)>& fn) override {
        bus_.withCore(index, fn);
    }
    void leaveBus(int index, uint32_t awayMs) override { bus_.leaveBus(index, awayMs); }
    bool onBus(int index) override { return bus_.onBus(index); }
    bool connected(int index) override { return bus_.claimed(index); }
    std::optional<sim::ReceivedTransfer> lastTransfer(int index) override {
        return bus_.lastTransfer(index);
    }

  private:
    std::string dir_;
    EmulatedBus bus_;
};

}  // namespace

std::unique_ptr<ProgrammerRig> makeRig() {
    return std::make_unique<UmockdevRig>();
}

}  // namespace bx::usb::test
