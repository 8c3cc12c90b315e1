// braxo-cli station as the client in its own network namespace, with a
// simulated programmer, and braxo-cli download/firmware update --remote as
// the server in another: what the programmer received is read back from
// progsim --dump. A third namespace is a PC the station does not allow.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "codedata/code_image.h"
#include "codedata/image_writers.h"
#include "codedata/project_seal.h"
#include "netlab.h"
#include "platform/paths.h"
#include "remote/net_endpoint.h"
#include "remote/peer_messages.h"
#include "subprocess.h"

namespace bx::remote::test {
namespace {

using namespace std::chrono_literals;

// 300 bytes in an arithmetic pattern; written to app.hex at setup and compared with what the
// simulated programmer received.
std::vector<uint8_t> appCode() {
    std::vector<uint8_t> code(300);
    for (size_t i = 0; i < code.size(); ++i) code[i] = uint8_t(i * 13 + 1);
    return code;
}

// Exit code of a braxo-cli run, -1 if it did not exit normally, plus its standard error text.
struct Finished {
    int status = -1;
    std::string err;
};

// Namespace 0 is the server PC, 1 the station with its simulated programmer, 2 a PC the station
// may refuse; each pid stays -1 until its process is started.
struct StationLab : ::testing::Test {
    NetLab lab{3};
    std::string dir, devices, dumpDir, app;
    pid_t sim = -1, station = -1;

    void SetUp() override {
        ASSERT_TRUE(lab.ok()) << lab.why();
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/braxo-station-XXXXXX";
        // mkdtemp rewrites the X's in place, so pattern then names the created directory.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        devices = dir + "/devices";
        dumpDir = dir + "/dump";
        // Each PC gets its own data directory holding copies of the program's two data files;
        // BRAXO_HOME points each run at one of them.
        for (const char* pc : {"server", "station", "other"}) {
            const std::string home = dir + "/" + pc;
            std::filesystem::create_directories(home);
            for (const char* name : {"bx.ini", "bxchip.cps"})
                std::filesystem::copy_file(programPath(name), home + "/" + name);
        }
        codedata::CodeImage image;
        // One block of appCode at 0x0100; the download test reads these bytes back from the dump
        // at the project's image offset.
        image.blocks.push_back({0x0100, appCode()});
        codedata::updateTotal(image);
        app = dir + "/app.hex";
        ASSERT_EQ(codedata::writeImageFile(image, app, 0xFF), codedata::WriteOk);
    }
    void TearDown() override {
        // Kills and reaps each process still running, station first; stopStation sets station to
        // -1, so a stopped station is skipped.
        for (pid_t pid : {station, sim}) {
            if (pid <= 0) continue;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }

    // Shell prefix that clears PARLINK_USB_IDS, points BRAXO_HOME at the PC's directory and the
    // Parlink device directory at the shared one; the trailing space separates it from the program
    // path.
    std::string environment(const char* pc) const {
        return "env -u PARLINK_USB_IDS BRAXO_HOME=" + dir + "/" + pc +
               " PARLINK_DEVICE_DIR=" + devices + " ";
    }

    // progsim in the station's namespace: the programmer attached to that PC
    // (Parlink sees only sockets listened on in its own network namespace).
    void startSim(const std::vector<std::string>& extra = {}) {
        std::string args = " --dump " + dumpDir + " --away 200";
        for (const std::string& a : extra) args += " " + a;
        const std::string out = dir + "/sim.out";
        // exec replaces the shell, so the pid kept in sim belongs to the launched command and
        // TearDown's SIGKILL reaches it.
        sim = spawn("exec " + lab.exec(1) + "env -u PARLINK_USB_IDS PARLINK_DEVICE_DIR=" + devices +
                    " " + programPath("progsim") + args + " >" + out + " 2>&1");
        ASSERT_GT(sim, 0);
        // Waits up to 300 × 10 ms for the first output line; the loop ends quietly if none comes,
        // and later checks then fail.
        for (int i = 0; i < 300 && usb::test::readFile(out).find('\n') == std::string::npos; ++i)
            usleep(10000);
    }

    // Runs command through /bin/sh without waiting; returns the child's pid, or a negative value
    // if fork failed, which the callers' ASSERT_GT catches.
    static pid_t spawn(const std::string& command) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            // Reached only if exec fails; _exit keeps the child from running the parent's exit
            // handlers and test teardown.
            _exit(127);
        }
        return pid;
    }

    // The station in peer 1's namespace; waits for its ready line.
    void startStation(const std::string& args) {
        const std::string command = "exec " + lab.exec(1) + environment("station") +
                                    BRAXO_CLI_PATH + " station " + args + " >" + dir +
                                    "/station.out 2>" + dir + "/station.err";
        station = spawn(command);
        ASSERT_GT(station, 0);
        // Polls up to 1000 × 10 ms, 10 s in all, for "ready" on the station's standard output.
        for (int i = 0; i < 1000; ++i) {
            if (stationOut().find("ready") != std::string::npos) return;
            usleep(10000);
        }
        FAIL() << "the station did not start:\n" << stationOut() << stationErr();
    }
    std::string stationOut() const { return usb::test::readFile(dir + "/station.out"); }
    std::string stationErr() const { return usb::test::readFile(dir + "/station.err"); }
    // Ends the station with SIGTERM; its exit status.
    int stopStation() {
        // Reaps the station and clears its pid; -1 means it was ended by a signal, and every test
        // expects 0, a clean exit on SIGTERM.
        kill(station, SIGTERM);
        int status = 0;
        waitpid(station, &status, 0);
        station = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // braxo-cli in peer's namespace with the data directory of pc.
    Finished cli(int peer, const char* pc, const std::string& args) {
        const std::string err = dir + "/" + pc + ".err";
        const std::string command = "cd " + dir + " && " + lab.exec(peer) + environment(pc) +
                                    BRAXO_CLI_PATH + " " + args + " >/dev/null 2>" + err;
        // Blocks until the command finishes; std::system returns a wait status, decoded with the
        // same macros as stopStation.
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usb::test::readFile(err)};
    }
};

TEST_F(StationLab, DownloadByNameIsVerifiedByTheStationsProgrammer) {
    startSim();
    // Only the server's address may connect, and below the server finds the station by its name
    // rather than by its address.
    startStation("--name 线体S --accept-from " + lab.dotted(0));
    // The --limit value has to come back in the dumped project.
    const Finished r =
        cli(0, "server", "download --chip UPD78F0500 --limit 77 --remote 线体S " + app);
    EXPECT_EQ(r.status, 0) << r.err << "\n--- station:\n" << stationOut();
    // The client's texts reached the server.
    for (const char* text :
         {"已连接远程客户端...", "已连接:", "开始发送数据...", "下载初始化...", "操作成功!!"})
        EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;

    std::string bin;
    ASSERT_EQ(usb::test::readFile(dumpDir + "/project.bin").empty(), false);
    bin = usb::test::readFile(dumpDir + "/project.bin");
    codedata::ProjectContents contents;
    const std::vector<uint8_t> project(bin.begin(), bin.end());
    ASSERT_EQ(codedata::parseProject(project.data(), project.size(), &contents),
              codedata::ProjectOk);
    // The limit, and the 300 image bytes at imageOffset, show the project reached the programmer
    // intact.
    EXPECT_EQ(contents.limit, 77u);
    EXPECT_EQ(std::vector<uint8_t>(project.begin() + long(contents.imageOffset),
                                   project.begin() + long(contents.imageOffset + contents.total)),
              appCode());

    // The station's log went to its stdout; the session ended.
    for (int i = 0; i < 300 && stationOut().find("远程端断开连接!!") == std::string::npos; ++i)
        usleep(10000);
    // Read after the loop above has polled up to 3 s for the disconnect line, which the station
    // may log after the server has exited.
    const std::string out = stationOut();
    for (const char* text :
         {"已连接远程服务器...", "服务器选择配置型号:UPD78F0500", "远程端断开连接!!"})
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    EXPECT_EQ(stopStation(), 0);
}

TEST_F(StationLab, FirmwareUpdateThroughTheStation) {
    startSim({"--update-entry", "direct", "--new-version", "2.2.0.3"});
    // Allows the server through a /24 prefix instead of a single address.
    startStation("--accept-from " + lab.dotted(0) + "/24");
    // 0x1800 bytes placed at 0x08006000 and written to fw.hex for the update.
    std::vector<uint8_t> firmware(0x1800);
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = uint8_t(i * 7 + 3);
    codedata::CodeImage image;
    image.blocks.push_back({0x08006000, firmware});
    codedata::updateTotal(image);
    const std::string hex = dir + "/fw.hex";
    ASSERT_EQ(codedata::writeImageFile(image, hex, 0xFF), codedata::WriteOk);

    const Finished r = cli(0, "server", "firmware update --remote " + lab.dotted(1) + " " + hex);
    EXPECT_EQ(r.status, 0) << r.err << "\n--- station:\n" << stationOut();
    // The server waits until the client found its programmer again.
    EXPECT_NE(r.err.find("操作成功!!"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("固件升级完成!!"), std::string::npos) << r.err;
    // The dumped firmware begins with a 16-byte header; only the bytes after it are compared with
    // what was sent.
    const std::string bin = usb::test::readFile(dumpDir + "/firmware.bin");
    ASSERT_GT(bin.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 16, bin.end()), firmware);
    // The station follows its programmer into the new firmware.
    for (int i = 0; i < 1500 && stationOut().find("固件升级完成!!") == std::string::npos; ++i)
        usleep(10000);
    // The station's completion line can come well after the server's, so the loop above polls up
    // to 15 s.
    EXPECT_NE(stationOut().find("固件升级完成!!"), std::string::npos) << stationOut();
    EXPECT_EQ(stopStation(), 0);
}

TEST_F(StationLab, RequestFromAnAddressNotAllowedIsRefused) {
    startSim();
    // /32 admits only the server's own address, so the request from peer 2 falls outside it.
    startStation("--accept-from " + lab.dotted(0) + "/32");
    const Finished r =
        cli(2, "other", "download --chip UPD78F0500 --remote " + lab.dotted(1) + " " + app);
    // A refused connection gives exit status 1; the station logs the refused address and nothing
    // is dumped.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("远程客户端拒绝连接..."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the client refused the connection"), std::string::npos) << r.err;
    const std::string out = stationOut();
    EXPECT_NE(out.find("connect request from " + lab.dotted(2) + " refused"), std::string::npos)
        << out;
    EXPECT_NE(out.find("拒绝远程服务器连接..."), std::string::npos) << out;
    EXPECT_TRUE(usb::test::readFile(dumpDir + "/project.bin").empty());
    EXPECT_EQ(stopStation(), 0);
}

TEST_F(StationLab, EndingTheStationTellsTheServer) {
    startSim();
    startStation("--accept-any");
    // A server's handshake by hand: request, accept, echo.
    NetEndpoint request, session;
    // Both endpoints live in namespace 0; session is bound to the session port, where the
    // station's accept arrives.
    ASSERT_TRUE(lab.inside(0, [&] {
        EXPECT_EQ(request.open(0), 1);
        EXPECT_EQ(session.open(kSessionPort), 1);
    }));
    const Bytes connect = encodePeer(PeerKind::ConnectRequest);
    // The request goes to the station's discovery port; its accept comes back on the separate
    // session endpoint.
    request.sendTo(lab.address(1), kDiscoveryPort, connect.data(), int(connect.size()));
    uint8_t buffer[kMaxDatagram];
    NetAddress from;
    const int n = session.receive(buffer, sizeof buffer, 5000, &from);
    ASSERT_GT(n, 0);
    ASSERT_EQ(parsePeer(buffer, n)->kind, PeerKind::Accept);
    // Echoing the accept back completes the handshake; lockToPeer then ties session to the address
    // the accept came from.
    session.reply(buffer, n);
    session.lockToPeer(from);
    for (int i = 0; i < 500 && stationOut().find("已连接远程服务器...") == std::string::npos; ++i)
        usleep(10000);

    // Only signals without waiting, so the station's Disconnect can be read while it exits;
    // stopStation reaps it afterwards.
    kill(station, SIGTERM);
    bool told = false;
    // Up to 50 receives of 100 ms each; timeouts and other message kinds are skipped.
    for (int i = 0; i < 50 && !told; ++i) {
        const int m = session.receive(buffer, sizeof buffer, 100);
        const auto message = m > 0 ? parsePeer(buffer, m) : std::nullopt;
        told = message && message->kind == PeerKind::Disconnect;
    }
    EXPECT_TRUE(told) << stationOut();
    EXPECT_EQ(stopStation(), 0);
}

TEST_F(StationLab, AnnouncesItselfToTheServerGiven) {
    NetEndpoint server;
    // Bound before the station starts, so its first announce is not missed.
    ASSERT_TRUE(lab.inside(0, [&] { EXPECT_EQ(server.open(kDiscoveryPort), 1); }));
    startStation("--name 装配线2 --server " + lab.dotted(0) + " --accept-any");
    uint8_t buffer[kMaxDatagram];
    NetAddress from;
    std::optional<PeerMessage> announce;
    const auto end = std::chrono::steady_clock::now() + 8s;
    // Up to 8 s of 500 ms receives; anything that is not an Announce is discarded.
    while (!announce && std::chrono::steady_clock::now() < end) {
        const int n = server.receive(buffer, sizeof buffer, 500, &from);
        announce = n > 0 ? parsePeer(buffer, n) : std::nullopt;
        if (announce && announce->kind != PeerKind::Announce) announce.reset();
    }
    ASSERT_TRUE(announce) << stationOut();
    EXPECT_EQ(announce->text(), "装配线2");
    // The announce must come from the station's namespace address.
    EXPECT_EQ(from.ip, lab.address(1));
    EXPECT_EQ(stopStation(), 0);
}

TEST_F(StationLab, StationCommandLineAndPortErrors) {
    // A bad argument is named; a second station cannot have the discovery port.
    Finished r = cli(1, "station", "station --accept-from 10.0.0/8");
    // A malformed prefix is a usage error, exit 2, and the message quotes the bad argument.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--accept-from 10.0.0/8"), std::string::npos) << r.err;
    // With no accept option the command fails the same way, and its message names --accept-any.
    r = cli(1, "station", "station --name x");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--accept-any"), std::string::npos) << r.err;
    startStation("--accept-any");
    // Run while a station is already up in the same namespace; the second one cannot bind its port
    // and exits with 1.
    r = cli(1, "station", "station --accept-any");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("UDP port 7730 is in use"), std::string::npos) << r.err;
    EXPECT_EQ(stopStation(), 0);
}

}  // namespace
}  // namespace bx::remote::test
