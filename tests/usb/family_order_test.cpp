// With programmers of both families attached, only the path family is listed;
// the USB family only when no programmer socket is there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "parlink_helpers.h"
#include "sim/socket_simulator.h"

namespace bx::usb::test {
namespace {

TEST(DeviceFamilies, PathFamilyFirstUsbOnlyWithoutIt) {
    std::unique_ptr<ProgrammerRig> usb = makeRig();
    ASSERT_EQ(usb->kind(), PARLINK_KIND_USB);
    usb->start(programmers(1));
    sim::SocketSimulator sockets;
    std::string error;
    ASSERT_TRUE(sockets.start(getenv("PARLINK_DEVICE_DIR"), programmers(2), &error)) << error;
    {
        Listed list;
        ASSERT_EQ(list.count, 2);
        for (DevNode* node : list.nodes()) EXPECT_EQ(node->kind, PARLINK_KIND_PATH);
    }
    sockets.stop();
    // A socket file nobody listens on any more (a killed simulator's) is no
    // programmer of the path family.
    const std::string stale = std::string(getenv("PARLINK_DEVICE_DIR")) + "/prog-000";
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    Listed list;
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.nodes()[0]->kind, PARLINK_KIND_USB);
    EXPECT_EQ(recordIdentity(list.nodes()[0]), rigIdentity(*usb, 0));
}

}  // namespace
}  // namespace bx::usb::test
