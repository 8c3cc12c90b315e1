// braxo-cli firmware update against progsim processes, as a user runs it:
// each test with a device directory and a data directory of its own; what
// the programmer received is read back from progsim --dump. These run in
// real time: each update takes a few seconds of restarts.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "firmware/firmware_file.h"
#include "subprocess.h"
#include "test_files.h"

namespace bx::firmware {
namespace {

using namespace bx::usb::test;
using Bytes = std::vector<uint8_t>;

// Worked example: 1001 + 16 = 1017 rounds up to 1024 in a .binbx, so the programmer gets 1008
// image bytes.
const Bytes kImage = bx::test::patternBytes(1001, 3);  // 7 bytes of padding in a .binbx

class UpdateCli : public ::testing::Test {
  protected:
    // Each test gets a fresh directory holding the device directory, the BRAXO_HOME data
    // directory, the dump directory and fw.hex. The same env goes to progsim and to braxo-cli so
    // both use the same device directory.
    UpdateCli() {
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/braxo-update-XXXXXX";
        if (mkdtemp(pattern.data())) dir = pattern;
        home = dir + "/home";
        dumpDir = dir + "/dump";
        std::filesystem::create_directories(home);
        env = environmentWith({{"PARLINK_DEVICE_DIR", dir + "/devices"},
                               {"PARLINK_USB_IDS", ""},
                               {"BRAXO_HOME", home}});
        hex = dir + "/fw.hex";
        // One HEX file with kImage at kFirmwareStart, shared by every test in the fixture.
        EXPECT_TRUE(bx::test::writeText(hex, bx::test::intelHex({{kFirmwareStart, kImage}})));
    }
    // Every simulator still running is stopped and reaped before the directory is removed, so no
    // process keeps writing into it.
    ~UpdateCli() override {
        for (pid_t pid : sims) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void startSim(std::vector<std::string> args) {
        const std::string out = dir + "/sim.out";
        // Adds --away 200 unless the caller passed its own --away, as the "never back" case does.
        if (std::find(args.begin(), args.end(), "--away") == args.end())
            args.insert(args.end(), {"--away", "200"});
        // The dump directory is always passed so dumpedImage can read what was received.
        args.insert(args.end(), {"--dump", dumpDir});
        pid_t pid = startProgram("progsim", args, env, out);
        ASSERT_GT(pid, 0);
        sims.push_back(pid);
        // Waits up to 300 × 10 ms = 3 s for the first line of progsim's output, which is taken as
        // the sign that it is ready.
        for (int i = 0; i < 300; ++i) {
            if (readFile(out).find('\n') != std::string::npos) return;
            usleep(10000);
        }
        FAIL() << "progsim did not start";
    }

    RunResult cli(const std::vector<std::string>& args) {
        // Every run uses the shared environment and the test directory.
        return runProgram("braxo-cli", args, env, dir);
    }

    // The image of the firmware package progsim accepted last.
    Bytes dumpedImage() const {
        const std::string bin = readFile(dumpDir + "/firmware.bin");
        // Skips the 16-byte package header. A missing file, or one of 16 bytes or fewer, gives an
        // empty image.
        return bin.size() > 16 ? Bytes(bin.begin() + 16, bin.end()) : Bytes();
    }

    std::string dir, home, dumpDir, hex;
    std::vector<std::string> env;
    std::vector<pid_t> sims;
};

TEST_F(UpdateCli, FirmwareFileThenInfoShowsTheNewVersion) {
    startSim({"--update-entry", "direct", "--new-version", "2.2.0.3"});
    const std::string file = dir + "/fw.binbx";
    // The firmware file is made first, then the update reads the .binbx rather than the HEX file.
    ASSERT_EQ(cli({"firmware", "make", hex, file}).status, 0);
    const RunResult run = cli({"firmware", "update", file});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* text : {"固件数据解析...", "固件升级初始化...", "开始更新...", "校验正确!!",
                             "运行新固件...", "固件升级完成!!"})
        EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    // Standard output holds only the id and the new version; progress text goes to standard error.
    EXPECT_EQ(run.out, "53494D000000000000000001 firmware V2.2.0.3\n");
    const RunResult info = cli({"info"});
    EXPECT_NE(info.out.find("固件版本:V2.2.0.3"), std::string::npos) << info.out;
    Bytes padded = kImage;
    // Padded to 1008 with 0xFF, as worked out for kImage.
    padded.resize(1008, 0xFF);
    EXPECT_EQ(dumpedImage(), padded);
    const std::string text = readFile(dumpDir + "/firmware.txt");
    EXPECT_NE(text.find("53494D000000000000000001"), std::string::npos) << text;
}

TEST_F(UpdateCli, HexFileToAProgrammerThatRestartsIntoUpdateMode) {
    // Two programmers: the second is chosen by its id, and found again by it.
    startSim({"--count", "2", "--update-entry", "restart", "--new-version", "3.0.0.1"});
    // -d picks the second of two simulated programmers by its id.
    const RunResult run = cli({"firmware", "update", "-d", "53494D000000000000000002", hex});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("等待编程器进入固件升级..."), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "53494D000000000000000002 firmware V3.0.0.1\n");
    EXPECT_EQ(dumpedImage(), kImage);  // a HEX file: the block, no padding
    const RunResult list = cli({"list"});
    EXPECT_NE(list.out.find("V3.0.0.1"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("V2.1.0.1"), std::string::npos) << list.out;  // the other one
}

TEST_F(UpdateCli, FailuresExitWithStatusOneAndTheFailureText) {
    struct Case {
        const char* name;
        std::vector<std::string> simArgs;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"no answer at all", {"--no-reply", "all"}, {"编程器无反应!!", "固件升级失败!!"}},
        {"no reaction to command 19", {"--no-update-entry"}, {"编程器无反应!!", "固件升级失败!!"}},
        {"never back after the new firmware",
         {"--update-entry", "direct", "--away", "never"},
         {"运行新固件...", "编程器无反应!!", "固件升级失败!!"}},
        {"back with another id",
         {"--update-entry", "direct", "--rejoin-id", "0000000000000000000000AA"},
         {"运行新固件...", "编程器无反应!!", "固件升级失败!!"}},
    };
    for (const Case& c : cases) {
        // The previous case's simulators are stopped and reaped, so each case starts with exactly
        // one fresh progsim. The dump directory and HEX file are shared between cases.
        for (pid_t pid : sims) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        sims.clear();
        std::vector<std::string> args = c.simArgs;
        startSim(args);
        const RunResult run = cli({"firmware", "update", hex});
        // A failure gives status 1, no completion text and nothing on standard output.
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
        for (const std::string& text : c.texts)
            EXPECT_NE(run.err.find(text), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(run.err.find("固件升级完成!!"), std::string::npos) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST_F(UpdateCli, RefusedFilesAndBadUsage) {
    startSim({"--update-entry", "direct"});
    const std::string twoBlocks = dir + "/two.hex";
    ASSERT_TRUE(bx::test::writeText(
        twoBlocks, bx::test::intelHex(
                       {{kFirmwareStart, Bytes(32, 1)}, {kFirmwareStart + 0x1000, Bytes(32, 2)}})));
    const std::string other = dir + "/fw.bin";
    // A .bin file whose content is just "x".
    ASSERT_TRUE(bx::test::writeText(other, "x"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string text;
    };
    // Usage errors exit with 2 and refusals with 1. In the last case, id "9" matches no
    // programmer; its empty text matches any standard error, so only the status is checked.
    const Case cases[] = {
        {{"firmware", "update", twoBlocks}, 1, "数据错误!! 固件升级失败!!"},
        {{"firmware", "update", other}, 1, "加载" + other + "失败!!"},
        {{"firmware", "update", dir + "/missing.binbx"}, 1, "加载文件失败!!!"},
        {{"firmware", "update"}, 2, "needs a firmware file"},
        {{"firmware", "update", hex, hex}, 2, "one firmware file"},
        {{"firmware", "update", "-d"}, 2, "-d needs"},
        {{"firmware", "update", "-d", "9", hex}, 1, ""},
    };
    for (const Case& c : cases) {
        const RunResult run = cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
        EXPECT_NE(run.err.find(c.text), std::string::npos) << c.args.back() << "\n" << run.err;
    }
    // No refused run reached the programmer, so it never dumped a firmware package.
    EXPECT_FALSE(std::filesystem::exists(dumpDir + "/firmware.bin"));
}

}  // namespace
}  // namespace bx::firmware
