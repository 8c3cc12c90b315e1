// braxo-cli chips as a user runs it, on copies of the sample database.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "../platform/temp_dir.h"
#include "platform/atomic_file.h"

namespace bx::chipdb {
namespace {

struct CliRun {
    int status = -1;
    std::string out, err;
};

class CliChips : public testing::Test {
  protected:
    test::TempDir dir;

    void SetUp() override {
        std::string sample;
        ASSERT_EQ(readFile(std::string(BRAXO_DATA_DIR) + "/bxchip.cps", sample), FileOk);
        ASSERT_EQ(writeFileAtomic(dir.file("bxchip.cps"), sample), FileOk);
    }

    CliRun chips(const std::string& args) {
        CliRun run;
        const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
        const std::string command = "BRAXO_HOME=" + dir.path() + " " + BRAXO_CLI_PATH + " chips " +
                                    args + " >" + out + " 2>" + err;
        const int raw = std::system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        readFile(out, run.out);
        readFile(err, run.err);
        return run;
    }
};

TEST_F(CliChips, FilterListsTheMatchingModelsInListOrder) {
    const CliRun run = chips("rl78");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "RL78     G13    R5F100GE       0:0-FFFF 1:F1000-F1FFF\n");
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 14);
    EXPECT_EQ(run.out.find("78K0"), std::string::npos);

    const CliRun model = chips("s12xs1");
    ASSERT_EQ(model.status, 0) << model.err;
    EXPECT_EQ(model.out, "HCS12    XS     MC9S12XS128    0:7E0000-7FFFFF 3:100000-101FFF\n");

    EXPECT_EQ(chips("NOSUCHCHIP").status, 1);
    EXPECT_EQ(chips("a b").status, 2);
}

TEST_F(CliChips, CheckNamesEachDroppedRecord) {
    std::string text;
    ASSERT_EQ(readFile(dir.file("bxchip.cps"), text), FileOk);
    text.replace(text.find("ROOM:<1>{0|0|3fff}"), 18, "ROOM:<1>{0|0|3ffffffffff}");  // UPD78F0501
    text.replace(text.find("MODULE:R5F100LE\r\n"), 17, "MODULE:\r\n");
    ASSERT_EQ(writeFileAtomic(dir.file("damaged.cps"), text), FileOk);

    const CliRun damaged = chips("--check " + dir.file("damaged.cps"));
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.err, dir.file("damaged.cps") +
                               ":12: UPD78F0501: ROOM: region 0 end address must have 1 to 9 "
                               "characters (line 16)\n" +
                               dir.file("damaged.cps") +
                               ":309: MODULE: name is empty (line 312)\n");
    EXPECT_EQ(damaged.out, "55 records loaded, 2 dropped\n");

    const CliRun sample = chips("--check " + dir.file("bxchip.cps"));
    EXPECT_EQ(sample.status, 0) << sample.err;
    EXPECT_EQ(sample.out, "57 records loaded, 0 dropped\n");

    // Listing warns that records were left out.
    ASSERT_EQ(writeFileAtomic(dir.file("bxchip.cps"), text), FileOk);
    const CliRun list = chips("");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.err.find("2 records"), std::string::npos) << list.err;

    EXPECT_EQ(chips("--check " + dir.file("missing.cps")).status, 1);
    EXPECT_EQ(chips("--check").status, 2);
}

}  // namespace
}  // namespace bx::chipdb
