// The serial port on a pseudo-terminal: timed reads, writes, exclusive open,
// the failures an operator can meet, and the port list's names.
#include "bustool/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "temp_dir.h"

namespace bx::bus {
namespace {

// The other end of the line: the master side of a pseudo-terminal.
class PtyPair {
  public:
    // Opens a master, grants and unlocks it, and keeps the name of the slave side; SerialPort
    // opens that path as if it were a serial device.
    PtyPair() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        ::grantpt(master);
        ::unlockpt(master);
        char name[128] = {};
        ::ptsname_r(master, name, sizeof name);
        path = name;
    }
    ~PtyPair() { closeMaster(); }
    // The whole block must go out in one write, or the test fails.
    void send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // One read of at most max bytes; an error or end of file gives an empty vector rather than a
    // negative size.
    std::vector<uint8_t> receive(size_t max) {
        std::vector<uint8_t> b(max);
        const ssize_t n = ::read(master, b.data(), max);
        b.resize(n > 0 ? size_t(n) : 0);
        return b;
    }
    // Setting master to -1 lets this run twice, once from a test and once from the destructor,
    // without closing the descriptor a second time.
    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    int master = -1;
    std::string path;
};

TEST(SerialPort, ReadReturnsWhatArrivedWithinItsTime) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.open(pty.path), OpenResult::Ok);
    uint8_t buf[8];

    // Three of eight bytes, then silence: the read returns the three.
    pty.send({1, 2, 3});
    EXPECT_EQ(port.read(buf, 8, 2000, false), 3u);
    // buf[2] holding 3 shows that the bytes land in order from the start of buf.
    EXPECT_EQ(buf[2], 3);

    // Nothing at all: 0 once the time is over.
    EXPECT_EQ(port.read(buf, 8, 150, false), 0u);

    // All that was asked for: the read ends at once.
    pty.send({9, 8, 7, 6, 5, 4, 3, 2, 1});
    // Nine bytes were sent and eight asked for, so the read stops at 8 with buf[7] = 2 and leaves
    // the final 1 unread. lost stays false because nothing failed.
    EXPECT_EQ(port.read(buf, 8, 2000, false), 8u);
    EXPECT_EQ(buf[7], 2);
    EXPECT_FALSE(port.lost());
}

TEST(SerialPort, WriteClearsStaleInputAndSendsTheBlock) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.open(pty.path), OpenResult::Ok);
    pty.send({0xEE, 0xEE});  // a late answer to an earlier request
    // The pause lets the stale bytes reach the port before write, so the test shows write
    // discarding them rather than racing them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint8_t frame[] = {5, 0xFF, 10, 0xD9, 7};
    EXPECT_EQ(port.write(frame, 5, 1000), 5u);
    EXPECT_EQ(pty.receive(16), (std::vector<uint8_t>{5, 0xFF, 10, 0xD9, 7}));
    pty.send({0x42});
    uint8_t buf[4];
    // Only 0x42 comes back; the two 0xEE bytes were dropped by the write.
    ASSERT_EQ(port.read(buf, 4, 500, false), 1u);
    EXPECT_EQ(buf[0], 0x42);
}

TEST(SerialPort, NoticesTheDeviceGoingAway) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.open(pty.path), OpenResult::Ok);
    // Closing the master hangs up the slave side, which the port treats as the device being gone:
    // the read gives 0 and lost turns true.
    pty.closeMaster();
    uint8_t buf[8];
    EXPECT_EQ(port.read(buf, 8, 1000, false), 0u);
    EXPECT_TRUE(port.lost());
    // A closed port answers both reads and writes with 0.
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.read(buf, 8, 10, false), 0u);
    EXPECT_EQ(port.write(buf, 8, 10), 0u);
}

TEST(SerialPort, OpensExclusivelyAndSaysWhyItCannotOpen) {
    test::TempDir dir;
    PtyPair pty;
    SerialPort first, second;
    ASSERT_EQ(first.open(pty.path), OpenResult::Ok);
    // The open is exclusive, so a second open of the same path reports Busy until the first port
    // closes.
    EXPECT_EQ(second.open(pty.path), OpenResult::Busy);
    first.close();
    EXPECT_EQ(second.open(pty.path), OpenResult::Ok);

    // A symlink to the terminal opens like the terminal.
    second.close();
    const std::string link = dir.file("bus");
    ASSERT_EQ(::symlink(pty.path.c_str(), link.c_str()), 0);
    EXPECT_EQ(second.open(link), OpenResult::Ok);

    SerialPort other;
    // Each failure has its own result: NotFound for a missing path and NotTerminal for a regular
    // file. Neither leaves the port open.
    EXPECT_EQ(other.open(dir.file("missing")), OpenResult::NotFound);
    std::ofstream(dir.file("plain")) << "x";
    EXPECT_EQ(other.open(dir.file("plain")), OpenResult::NotTerminal);
    EXPECT_FALSE(other.isOpen());
    // While another port holds the terminal, Busy comes back before the rate 4801 is looked at.
    // Once the terminal is free, the same call fails on that rate with BadSettings.
    EXPECT_EQ(other.open(pty.path, 4801), OpenResult::Busy);  // still held by `second`
    second.close();
    EXPECT_EQ(other.open(pty.path, 4801), OpenResult::BadSettings);
    EXPECT_FALSE(other.isOpen());
}

TEST(OpenFailureHint, NamesTheGroupOwningTheDevice) {
    test::TempDir dir;
    const std::string device = dir.file("ttyUSB9");
    std::ofstream(device) << "";
    // A device owned by a group other than the usual one.
    const struct group* g = nullptr;
    // Takes the first of these groups that exists on the machine, so the test needs no particular
    // one.
    for (const char* candidate : {"tty", "disk", "users", "daemon"})
        if (!g) g = ::getgrnam(candidate);
    ASSERT_TRUE(g);
    const std::string name = g->gr_name;
    // Gives the file that group while the test user stays its owner, so the hint has a group to
    // name.
    ASSERT_EQ(::chown(device.c_str(), ::getuid(), g->gr_gid), 0);
    const std::string hint = openFailureHint(OpenResult::Denied, device);
    EXPECT_NE(hint.find(device), std::string::npos);
    // The hint names the device and a usermod command with the owning group. For a path that
    // cannot be examined it falls back to dialout, and Ok yields no hint.
    EXPECT_NE(hint.find("usermod -aG " + name + " "), std::string::npos) << hint;
    EXPECT_NE(openFailureHint(OpenResult::Denied, "/nonexistent").find("dialout"),
              std::string::npos);
    EXPECT_EQ(openFailureHint(OpenResult::Ok, device), "");
}

// Each case gives an entry before completion, then the port name, friendly name and description
// expected after it.
TEST(CompletePortEntry, FillsMissingNames) {
    const struct {
        PortEntry in;
        std::string portName, friendlyName, description;
    } cases[] = {
        {{"", "", "USB-SERIAL CH340 (COM5)", false, ""},
         "COM5",
         "USB-SERIAL CH340 (COM5)",
         "USB-SERIAL CH340 (COM5)"},
        {{"/dev/ttyS0", "ttyS0", "", false, ""}, "ttyS0", "ttyS0", "ttyS0"},
        {{"", "", "no brackets", false, "d"}, "", "no brackets", "d"},
        {{"", "", "unclosed (COM7", false, ""}, "", "unclosed (COM7", "unclosed (COM7"},
    };
    // A port name comes from the text in closed brackets in the friendly name, otherwise from the
    // name already given; an unclosed bracket gives none. An empty friendly name or description is
    // filled from another name, while a given description such as d is kept.
    for (const auto& c : cases) {
        PortEntry e = c.in;
        completePortEntry(e);
        EXPECT_EQ(e.portName, c.portName) << c.in.friendlyName;
        EXPECT_EQ(e.friendlyName, c.friendlyName);
        EXPECT_EQ(e.description, c.description);
    }
}

}  // namespace
}  // namespace bx::bus
