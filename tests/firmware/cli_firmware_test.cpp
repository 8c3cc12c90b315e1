// braxo-cli firmware make as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../platform/other_user.h"
#include "firmware/firmware_file.h"
#include "test_files.h"

namespace bx::firmware {
namespace {

struct CliRun {
    int status = -1;
    std::string out, err;
};

class CliFirmware : public ::testing::Test {
  protected:
    // Runs the CLI through the shell with stdout and stderr redirected into files in the scratch
    // directory.
    CliRun make(const std::string& args) {
        const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
        const std::string command =
            std::string(BRAXO_CLI_PATH) + " firmware make " + args + " >" + out + " 2>" + err;
        const int raw = std::system(command.c_str());
        CliRun run;
        // The status is the exit code, or -1 when the process did not exit normally.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = text(out);
        run.err = text(err);
        return run;
    }
    static std::string text(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::string hex(uint32_t start, size_t length) {
        // The counter gives each call its own file; Failures calls hex() several times while
        // building its table.
        const std::string path = dir.file("fw" + std::to_string(++hexCount) + ".hex");
        EXPECT_TRUE(test::writeText(path, test::intelHex({{start, test::patternBytes(length)}})));
        return path;
    }
    test::ScratchDir dir;
    int hexCount = 0;
};

TEST_F(CliFirmware, MakesTheFile) {
    const std::string out = dir.file("out.binbx");
    const CliRun run = make(hex(kFirmwareStart, 100) + " " + out);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "输出到" + out + "成功!!\n");
    std::vector<uint8_t> content;
    ASSERT_EQ(readFirmwareFile(out, content), FirmwareOk);
    ASSERT_EQ(content.size(), 120u);
    EXPECT_EQ(std::vector<uint8_t>(content.begin() + 16, content.begin() + 116),
              test::patternBytes(100));
}

TEST_F(CliFirmware, Failures) {
    const std::string out = dir.file("out.binbx");
    struct Case {
        std::string args;
        int status;
        std::string errStart;
    };
    const Case cases[] = {
        {hex(kFirmwareStart + 8, 100) + " " + out, 1, "数据地址错误!!\n"},
        {dir.file("none.hex") + " " + out, 1, "加载" + dir.file("none.hex") + "失败!!\n"},
        {hex(kFirmwareStart, 100) + " " + dir.file("no/dir.binbx"), 1,
         "生成失败\n" + dir.file("no/dir.binbx") + ": No such file or directory\n"},
        {hex(kFirmwareStart, 100), 2, "braxo-cli firmware:"},
    };
    for (const Case& c : cases) {
        const CliRun run = make(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        // Only the start of stderr is compared, since some messages carry more text after it.
        EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart) << c.args;
        // No failure creates the output file.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
    }
}

// A firmware file is not written through another user's link planted in a
// shared sticky directory; the reason follows the system's text.
TEST_F(CliFirmware, RefusesAnotherUsersLinkInASharedDirectory) {
    SKIP_UNLESS_ROOT();
    const std::string mine = dir.file("mine.binbx"), shared = dir.file("shared");
    { std::ofstream(mine) << "precious"; }
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    // chmod again because the mode given to mkdir is masked by the umask, which can drop the
    // sticky and world-writable bits.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string planted = shared + "/fw.binbx";
    ASSERT_EQ(::symlink(mine.c_str(), planted.c_str()), 0);
    // The link now belongs to another user, so the CLI must not write through it.
    bx::test::giveToOtherUser(planted);
    const CliRun run = make(hex(kFirmwareStart, 100) + " " + planted);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "生成失败\n" + planted +
                           ": a symbolic link owned by another user (uid 65534), not followed\n");
    // The link's target keeps its content.
    EXPECT_EQ(text(mine), "precious");
}

}  // namespace
}  // namespace bx::firmware
