// Another user must not be able to stand in for a programmer: device
// directories they own or may write are ignored (and the listing says why),
// a socket they serve is not opened, and the default directory under /tmp is
// created private and checked before use.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "../platform/other_user.h"
#include "parlink_helpers.h"
#include "sim/socket_simulator.h"
#include "usb/device_dir.h"

namespace bx::usb::test {
namespace {

namespace fs = std::filesystem;

std::string problem() {
    char text[512] = {};
    ParlinkLastProblem(text, sizeof text);
    return text;
}

class DeviceSafety : public ::testing::Test {
  protected:
    DeviceSafety() {
        std::string pattern = fs::temp_directory_path().string() + "/parlink-safety-XXXXXX";
        if (mkdtemp(pattern.data())) base = pattern;
        chmod(base.c_str(), 0755);
        devices = base + "/devices";
        setenv("PARLINK_DEVICE_DIR", devices.c_str(), 1);
        unsetenv("PARLINK_USB_IDS");
    }
    ~DeviceSafety() override {
        sim.stop();
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    void startSim() {
        std::string error;
        ASSERT_TRUE(sim.start(devices, programmers(1), &error)) << error;
    }

    std::string base, devices;
    sim::SocketSimulator sim;
    pid_t server = -1;
};

TEST_F(DeviceSafety, ADirectoryAnotherUserControlsIsIgnoredWithTheReason) {
    SKIP_UNLESS_ROOT();
    struct Case {
        const char* what;
        mode_t mode;
        bool theirs;
        const char* reason;
    } cases[] = {
        {"owned by another user", 0700, true, "owned by another user (uid 65534)"},
        {"others may write", 0777, false, "other users may write it (mode 0777)"},
        {"the group may write", 0770, false, "other users may write it (mode 0770)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SocketSimulator programmer;
        std::string error;
        ASSERT_TRUE(programmer.start(devices, programmers(1), &error)) << error;
        ASSERT_EQ(Listed().count, 1);  // ours: listed
        ASSERT_EQ(chmod(devices.c_str(), c.mode), 0);
        if (c.mode & S_IWGRP) {
            ASSERT_EQ(chown(devices.c_str(), 0, bx::test::kOtherGid), 0);
        }
        if (c.theirs) bx::test::giveToOtherUser(devices);
        Listed list;
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(problem(), "device directory " + devices + ": " + c.reason + ": ignored");
        programmer.stop();
        fs::remove_all(devices);
    }
}

// The socket of another user's process in our directory: its server is
// checked (peer credentials) and the programmer left out, ours still listed.
TEST_F(DeviceSafety, AProgrammerServedByAnotherUserIsIgnored) {
    SKIP_UNLESS_ROOT();
    startSim();
    const std::string path = devices + "/prog-900";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        // Bound while still root (the directory is ours), listening as nobody.
        int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            setresgid(bx::test::kOtherGid, bx::test::kOtherGid, bx::test::kOtherGid) != 0 ||
            setresuid(bx::test::kOtherUid, bx::test::kOtherUid, bx::test::kOtherUid) != 0 ||
            listen(fd, 4) != 0)
            _exit(1);
        char c = 1;
        if (write(ready[1], &c, 1) != 1) _exit(1);
        for (;;) {
            int conn = accept(fd, nullptr, nullptr);
            if (conn >= 0) pause();
        }
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);

    Listed list;
    EXPECT_EQ(list.count, 1);
    ASSERT_FALSE(list.nodes().empty());
    Identity ours;
    sim.withCore(0, [&](sim::ProgrammerCore& core) { core.identity(ours.data()); });
    EXPECT_EQ(recordIdentity(list.nodes()[0]), ours);
    EXPECT_EQ(problem(),
              "programmer socket " + path + ": served by another user (uid 65534), ignored");
}

// Without PARLINK_DEVICE_DIR and XDG_RUNTIME_DIR the directory is
// /tmp/parlink-<uid>, a name anyone can take first: it is made private and
// one another user made (or opened) is refused. Checked as nobody.
TEST_F(DeviceSafety, TheDefaultDirectoryIsCreatedPrivateAndChecked) {
    SKIP_UNLESS_ROOT();
    const std::string dir = "/tmp/parlink-" + std::to_string(bx::test::kOtherUid);
    struct Case {
        const char* what;
        bool plant;  // made first by root, not by nobody
        mode_t mode;
        std::string expected;
    } cases[] = {
        {"missing: made private", false, 0, ""},
        {"made by another user", true, 0755, dir + ": owned by another user (uid 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        if (c.plant) {
            ASSERT_EQ(mkdir(dir.c_str(), c.mode), 0);
        }
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(out[0]);
            unsetenv("PARLINK_DEVICE_DIR");
            unsetenv("XDG_RUNTIME_DIR");
            if (setresgid(bx::test::kOtherGid, bx::test::kOtherGid, bx::test::kOtherGid) != 0 ||
                setresuid(bx::test::kOtherUid, bx::test::kOtherUid, bx::test::kOtherUid) != 0)
                _exit(2);
            std::string result = deviceDir() + "\n" + makeDeviceDir(deviceDir());
            if (write(out[1], result.data(), result.size()) != ssize_t(result.size())) _exit(3);
            _exit(0);
        }
        close(out[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(text, dir + "\n" + c.expected);
        struct stat st;
        ASSERT_EQ(lstat(dir.c_str(), &st), 0);
        if (c.expected.empty()) {
            EXPECT_EQ(st.st_uid, bx::test::kOtherUid);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace bx::usb::test
