// braxo-cli list, info and udev-rule against progsim processes, each test
// with a device directory of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../platform/other_user.h"
#include "link/programmer_info.h"
#include "programmer_rig.h"
#include "sim/programmer_core.h"
#include "subprocess.h"
#include "ui/line_ends.h"

namespace bx::usb::test {
namespace {

// Counts matches that may overlap, because the search resumes one character after each hit; for
// example, "aa" occurs twice in "aaa".
int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Cli : public ::testing::Test {
  protected:
    // Points the device directory and BRAXO_HOME into a fresh unique directory and empties
    // PARLINK_USB_IDS. Every child process started through env sees these settings.
    Cli() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/braxo-cli-XXXXXX";
        if (mkdtemp(pattern.data())) dir = pattern;
        devices = dir + "/devices";
        env = environmentWith(
            {{"PARLINK_DEVICE_DIR", devices}, {"PARLINK_USB_IDS", ""}, {"BRAXO_HOME", dir}});
    }
    // Stops any simulator still tracked before deleting the directory. The error_code overload
    // keeps a failed removal from throwing out of the destructor.
    ~Cli() override {
        for (pid_t pid : sims) stopSim(pid, SIGTERM);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Starts progsim and waits until it has listed its programmers.
    pid_t startSim(std::vector<std::string> args, int count) {
        const std::string out = dir + "/sim" + std::to_string(sims.size()) + ".out";
        // --count always comes after the caller's own arguments.
        args.insert(args.end(), {"--count", std::to_string(count)});
        pid_t pid = startProgram("progsim", args, env, out);
        EXPECT_GT(pid, 0);
        sims.push_back(pid);
        // The simulator has listed its programmers once its output holds exactly count
        // newline-terminated lines.
        EXPECT_TRUE(eventually([&] {
            std::string text = readFile(out);
            return std::count(text.begin(), text.end(), '\n') == count;
        }));
        return pid;
    }
    // waitpid reaps the child. Erasing it from sims keeps the destructor from signalling it a
    // second time.
    void stopSim(pid_t pid, int signal) {
        kill(pid, signal);
        waitpid(pid, nullptr, 0);
        sims.erase(std::remove(sims.begin(), sims.end(), pid), sims.end());
    }
    RunResult cli(std::vector<std::string> args) { return runProgram("braxo-cli", args, env, dir); }

    std::string dir, devices;
    std::vector<std::string> env;
    std::vector<pid_t> sims;
};

// Two default simulators are numbered 1 and 2 and have ids ending in 1 and 2. A third, from a
// second progsim, is listed as 3. After SIGKILL, its stale socket must be skipped with nothing
// written to stderr.
TEST_F(Cli, ListShowsEveryProgrammerAndForgetsAKilledOne) {
    startSim({}, 2);
    RunResult r = cli({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "1  53494D000000000000000001  V2.1.0.1  path\n"
              "2  53494D000000000000000002  V2.1.0.1  path\n");

    pid_t other = startSim({"--id", "0123456789ABCDEF01234567", "--version", "1.2.3.4"}, 1);
    r = cli({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3  0123456789ABCDEF01234567  V1.2.3.4  path\n"), std::string::npos)
        << r.out;

    stopSim(other, SIGKILL);  // leaves its socket file behind
    r = cli({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("0123456789ABCDEF01234567"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

// With no simulator running there is nothing to list: exit status 1, no stdout, and a single
// stderr line.
TEST_F(Cli, ListWithoutProgrammersFailsWithOneLine) {
    RunResult r = cli({"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "braxo-cli list: no programmer found\n");
}

TEST_F(Cli, ListTellsWhyAProgrammerIsMissing) {
    // Here the failure is one stderr line that must contain the reason "refused to open".
    startSim({"--refuse-open"}, 1);
    RunResult r = cli({"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("refused to open"), std::string::npos) << r.err;
}

// A device directory another user controls: braxo-cli list ignores it and
// says why; progsim refuses to serve in it, and refuses a dump directory
// others may write.
TEST_F(Cli, DirectoriesOfOtherUsersAreRefused) {
    // Handing the device directory to another user needs root. The expected messages name uid
    // 65534 as the new owner.
    SKIP_UNLESS_ROOT();
    startSim({}, 1);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    bx::test::giveToOtherUser(devices);
    RunResult r = cli({"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "braxo-cli list: no programmer found: device directory " + devices +
                         ": owned by another user (uid 65534): ignored\n");

    // progsim itself must refuse the foreign device directory, rather than only braxo-cli skipping
    // it.
    r = runProgram("progsim", {"--count", "1"}, env, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "progsim: device directory " + devices + ": owned by another user (uid 65534)\n");

    const std::string shared = dir + "/shared";
    // mkdir's mode is reduced by the umask, so chmod sets 01777 again explicitly.
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    // Gives progsim a device directory of its own, so only the world-writable dump directory can
    // cause this refusal.
    std::vector<std::string> ownEnv = environmentWith({{"PARLINK_DEVICE_DIR", dir + "/mine"}});
    r = runProgram("progsim", {"--count", "1", "--dump", shared}, ownEnv, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "progsim: --dump: " + shared + ": other users may write it (mode 1777)\n");
}

TEST_F(Cli, InfoPrintsTheInformationBlockOfTheChosenProgrammer) {
    // The four --counters values line up in order with totalCount, currentCount, totalSuccess and
    // currentSuccess. The expected block is formatted from a core built with the same config, with
    // its line ends converted by lfLineEnds.
    startSim({"--counters", "10,2,9,1", "--limit", "300"}, 2);
    sim::ProgrammerConfig config;
    config.totalCount = 10;
    config.currentCount = 2;
    config.totalSuccess = 9;
    config.currentSuccess = 1;
    config.limitCount = 300;
    const std::string block =
        ui::lfLineEnds(link::formatInfo(sim::ProgrammerCore(config).infoRecord().data()));
    // The second programmer may be chosen by its number or by its full id in either letter case.
    for (const char* choice : {"2", "53494D000000000000000002", "53494d000000000000000002"}) {
        RunResult r = cli({"info", "-d", choice});
        EXPECT_EQ(r.status, 0) << choice << ": " << r.err;
        EXPECT_EQ(r.out, block) << choice;
    }
}

TEST_F(Cli, InfoRefusesAnUnclearChoice) {
    startSim({}, 2);
    // No -d, a number beyond the two programmers, a partial id, and a non-id must each fail with
    // exit status 1, no stdout and exactly one stderr line.
    for (auto args : std::vector<std::vector<std::string>>{
             {"info"}, {"info", "-d", "3"}, {"info", "-d", "53494D"}, {"info", "-d", "XYZ"}}) {
        RunResult r = cli(args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(Cli, UdevRuleGrantsTheConfiguredIds) {
    // The file holds a comment line, one id with a trailing comment, and one malformed line.
    // Together with 1209:0001 from the environment this yields two rules, with ABCD printed as
    // abcd, and the malformed line is reported on stderr.
    std::ofstream(dir + "/parlink.ids") << "# ours\nABCD:12ef  # bench\nnot-an-id\n";
    // This environment leaves out the fixture's PARLINK_DEVICE_DIR; udev-rule needs only the home
    // directory and the id list.
    env = environmentWith({{"BRAXO_HOME", dir}, {"PARLINK_USB_IDS", "1209:0001"}});
    RunResult r = cli({"udev-rule"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* id : {"ATTR{idVendor}==\"1209\", ATTR{idProduct}==\"0001\"",
                           "ATTR{idVendor}==\"abcd\", ATTR{idProduct}==\"12ef\""})
        EXPECT_NE(r.out.find(id), std::string::npos) << r.out;
    EXPECT_EQ(occurrences(r.out, "TAG+=\"uaccess\""), 2);
    EXPECT_NE(r.err.find("1 malformed"), std::string::npos) << r.err;
}

TEST_F(Cli, UdevRuleWithoutIdsFails) {
    // A file with only a comment yields no ids, and the fixture's PARLINK_USB_IDS is empty, so no
    // id is left to write a rule for.
    std::ofstream(dir + "/parlink.ids") << "# none yet\n";
    RunResult r = cli({"udev-rule"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(Cli, EveryCommandExplainsItself) {
    for (const char* command : {"list", "info", "udev-rule"}) {
        RunResult r = cli({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        // rfind starting at position 0 matches only at the start, so this checks that stdout
        // begins with the usage line.
        EXPECT_EQ(r.out.rfind(std::string("usage: braxo-cli ") + command, 0), 0u) << r.out;
    }
    RunResult r = runProgram("progsim", {"--help"}, env, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--dump DIR"), std::string::npos);
}

}  // namespace
}  // namespace bx::usb::test
