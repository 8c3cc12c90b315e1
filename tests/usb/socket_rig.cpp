// Kind 1: the programmers are sockets of the in-process simulator in a
// device directory of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "programmer_rig.h"
#include "sim/socket_simulator.h"

namespace bx::usb::test {

namespace {

// Forwards every rig call to one socket simulator whose programmer sockets live in a temporary
// directory of this rig's own.
class SocketRig : public ProgrammerRig {
  public:
    // mkdtemp fills in the XXXXXX in place; if it fails, dir_ stays empty and the EXPECT records a
    // failure. Parlink finds the sockets through PARLINK_DEVICE_DIR, and PARLINK_USB_IDS is unset
    // for this family.
    SocketRig() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/parlink-XXXXXX";
        if (mkdtemp(pattern.data())) dir_ = pattern;
        EXPECT_FALSE(dir_.empty());
        setenv("PARLINK_DEVICE_DIR", dir_.c_str(), 1);
        unsetenv("PARLINK_USB_IDS");
    }
    // The simulator is stopped before its directory is removed. The error_code overload keeps
    // remove_all from throwing in a destructor.
    ~SocketRig() override {
        sim_.stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    int kind() const override { return 1; }
    void start(const std::vector<sim::ProgrammerConfig>& configs) override {
        std::string error;
        ASSERT_TRUE(sim_.start(dir_, configs, &error)) << error;
    }
    void withCore(int index, const std::function<void(sim::ProgrammerCore&)>& fn) override {
        sim_.withCore(index, fn);
    }
    void leaveBus(int index, uint32_t awayMs) override { sim_.leaveBus(index, awayMs); }
    bool onBus(int index) override { return sim_.onBus(index); }
    bool connected(int index) override { return sim_.connected(index); }
    std::optional<sim::ReceivedTransfer> lastTransfer(int index) override {
        return sim_.lastTransfer(index);
    }

  private:
    std::string dir_;
    sim::SocketSimulator sim_;
};

}  // namespace

// The socket family's rig, so the shared tests in this binary run against kind 1.
std::unique_ptr<ProgrammerRig> makeRig() {
    return std::make_unique<SocketRig>();
}

}  // namespace bx::usb::test
