// braxo-cli download --remote and firmware update --remote as programs in
// their own network namespace, against a scripted client in another.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "codedata/code_image.h"
#include "codedata/image_writers.h"
#include "codedata/project_seal.h"
#include "fake_client.h"
#include "link/frames.h"
#include "netlab.h"
#include "platform/paths.h"
#include "subprocess.h"

namespace bx::remote::test {
namespace {

using Clock = std::chrono::steady_clock;

// Result of one CLI run: the exit status (-1 unless it exited normally), the captured stdout and
// stderr, and the wall time in seconds.
struct CliRun {
    int status = -1;
    std::string out, err;
    double seconds = 0;
};

// Each test gets a two-peer NetLab and a private temporary directory holding a home with copies of
// bx.ini and bxchip.cps, plus a small app.hex to send.
struct RemoteCli : ::testing::Test {
    NetLab lab{2};
    std::string dir, home, app;

    void SetUp() override {
        // Without the namespaces nothing below can run; why() says what failed.
        ASSERT_TRUE(lab.ok()) << lab.why();
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/braxo-remote-cli-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern's own buffer is
        // passed.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        home = dir + "/home";
        std::filesystem::create_directories(home);
        for (const char* name : {"bx.ini", "bxchip.cps"})
            std::filesystem::copy_file(programPath(name), home + "/" + name);
        codedata::CodeImage image;
        std::vector<uint8_t> code(300);
        // 300 bytes of i*13+1 at 0x0100 form the application image.
        for (size_t i = 0; i < code.size(); ++i) code[i] = uint8_t(i * 13 + 1);
        image.blocks.push_back({0x0100, code});
        codedata::updateTotal(image);
        app = dir + "/app.hex";
        ASSERT_EQ(codedata::writeImageFile(image, app, 0xFF), codedata::WriteOk);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing if removal fails.
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }

    // braxo-cli with args in peer 0's namespace, with the private data directory.
    CliRun cli(const std::string& args) {
        // The lab.exec(0) prefix runs the command in peer 0's namespace. The env settings point
        // the CLI at the private home and at a device directory inside dir, and both output
        // streams go to files that are read back below.
        const std::string command = "cd " + dir + " && " + lab.exec(0) + "env BRAXO_HOME=" + home +
                                    " PARLINK_DEVICE_DIR=" + dir + "/devices " + BRAXO_CLI_PATH +
                                    " " + args + " >" + dir + "/out 2>" + dir + "/err";
        CliRun r;
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // A CLI killed by a signal yields -1, which no test expects.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = usb::test::readFile(dir + "/out");
        r.err = usb::test::readFile(dir + "/err");
        return r;
    }
};

// With two programmers, -d 2 picks the second, which the client records as index 1. The received
// project then opens with programmer(2)'s id, showing it was sealed for that one.
TEST_F(RemoteCli, DownloadGoesToTheClientsProgrammer) {
    ClientScript script;
    script.programmers = {programmer(1), programmer(2)};
    FakeClient client(lab, 1, script);
    const CliRun r =
        cli("download --chip UPD78F0500 --limit 50 -d 2 --remote " + lab.dotted(1) + " " + app);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(client.waitDone(5000));
    EXPECT_EQ(client.chosen, 1);
    EXPECT_EQ(client.model, "UPD78F0500");
    ASSERT_FALSE(client.received.empty());
    std::vector<uint8_t> opened;
    EXPECT_EQ(codedata::openProject(programmer(2).data(), client.received.data(),
                                    client.received.size(), &opened),
              codedata::ProjectOk);
    // The CLI ends the session with a Disconnect after the job.
    EXPECT_TRUE(client.disconnected);
    // Each progress line must appear somewhere in stderr; their order is not checked.
    for (const char* line : {"下载初始化...\n", "已连接远程客户端...\n",
                             "已连接:", "开始发送数据...\n", "操作成功!!\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

TEST_F(RemoteCli, FirmwareUpdateGoesToTheClient) {
    // 0x2000 bytes at 0x08006000 form the firmware image; with a single scripted programmer, the
    // client opens it without a choice.
    codedata::CodeImage image;
    std::vector<uint8_t> firmware(0x2000);
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = uint8_t(i * 7 + 3);
    image.blocks.push_back({0x08006000, firmware});
    codedata::updateTotal(image);
    const std::string hex = dir + "/fw.hex";
    ASSERT_EQ(codedata::writeImageFile(image, hex, 0xFF), codedata::WriteOk);

    ClientScript script;
    script.programmers = {programmer(3)};
    FakeClient client(lab, 1, script);
    CliRun r = cli("firmware update --remote " + lab.dotted(1) + " " + hex);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(client.waitDone(5000));
    EXPECT_EQ(client.transferType, uint32_t(link::JobSendFirmwareNet));
    EXPECT_EQ(client.verdict, int(link::CodeVerified));  // sealed for its programmer
    for (const char* line : {"固件数据解析...\n", "发送数据到远程端...\n", "操作成功!!\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;

    // A file that is no firmware is refused before the client is asked.
    ClientScript idle;
    // The first client's run has already closed its sockets, since waitDone returned true, so this
    // one can bind the discovery port again.
    FakeClient untouched(lab, 1, idle);
    r = cli("firmware update --remote " + lab.dotted(1) + " " + app);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("固件升级失败!!"), std::string::npos) << r.err;
    // requested staying false shows the file was refused before any connect request went out.
    EXPECT_FALSE(untouched.requested);
}

// One failing download: the client's answer, how many programmers it lists, the -d part of the
// command line (empty, or with its trailing space) and the message that stderr must contain.
struct CliFailure {
    const char* name;
    ClientScript::Answer answer;
    int programmers;
    const char* selector;
    const char* lastLine;  // in stderr
};

TEST_F(RemoteCli, FailuresNameTheirCause) {
    const CliFailure cases[] = {
        {"refused", ClientScript::RefuseRequest, 1, "", "the client refused the connection"},
        {"no programmer", ClientScript::AcceptRequest, 0, "", "no programmer attached"},
        {"several, none chosen", ClientScript::AcceptRequest, 2, "",
         "2 programmers found: choose one with -d"},
        {"no such number", ClientScript::AcceptRequest, 2, "-d 3 ", "no programmer number 3"},
    };
    for (const CliFailure& c : cases) {
        SCOPED_TRACE(c.name);
        ClientScript script;
        script.answer = c.answer;
        for (int i = 0; i < c.programmers; ++i)
            script.programmers.push_back(programmer(uint8_t(i)));
        FakeClient client(lab, 1, script);
        const CliRun r = cli(std::string("download --chip UPD78F0500 ") + c.selector + "--remote " +
                             lab.dotted(1) + " " + app);
        // Each failure exits 1, unlike the usage errors below, which exit 2.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.lastLine), std::string::npos) << r.err;
        // In the accepted cases serve returns only on the server's Disconnect, or run never got
        // the Accept echo, so the client finishing shows the CLI closed the session.
        EXPECT_TRUE(client.waitDone(5000));
    }
}

TEST_F(RemoteCli, InterruptedWhileTheClientIsSilent) {
    ClientScript script;
    script.answer = ClientScript::IgnoreRequest;
    FakeClient client(lab, 1, script);
    // exec makes the shell's process become the command, so pid is the process that gets SIGINT
    // rather than a shell around it.
    const std::string command = "exec " + lab.exec(0) + "env BRAXO_HOME=" + home + " " +
                                BRAXO_CLI_PATH + " download --chip UPD78F0500 --remote " +
                                lab.dotted(1) + " " + app + " 2>" + dir + "/err";
    const auto start = Clock::now();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // If execl fails, _exit ends the forked child without running the test framework's
        // teardown.
        _exit(127);
    }
    // The signal is sent only once the client has seen the connect request, so it interrupts the
    // wait for an answer that never comes; 10 s caps this wait.
    while (!client.requested && Clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(client.requested);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // An interrupt must exit with status 1, well within the 10 s bound.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_LT(seconds, 10.0);
    const std::string err = usb::test::readFile(dir + "/err");
    EXPECT_NE(err.find("braxo-cli download: interrupted"), std::string::npos) << err;
}

TEST_F(RemoteCli, BadRemoteArgumentsAreUsageErrors) {
    // A missing or empty address, and -d all or a list together with --remote, are each usage
    // errors whose message names --remote.
    for (const char* args :
         {"--remote", "--remote ''", "-d all --remote 10.0.0.1", "-d 1,2 --remote 10.0.0.1"}) {
        SCOPED_TRACE(args);
        const CliRun r = cli(std::string("download --chip UPD78F0500 ") + app + " " + args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("--remote"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace bx::remote::test
