// braxo-cli chips as a user runs it, on copies of the sample database.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "../platform/temp_dir.h"
#include "chip_fixture.h"
#include "chipdb/chip_text.h"
#include "chipdb/model_import.h"
#include "platform/atomic_file.h"

namespace bx::chipdb {
namespace {

// Outcome of one CLI run: status is the exit code when the child exited normally and -1 otherwise
// (for example when it was killed by a signal); out and err hold the captured stdout and stderr.
struct CliRun {
    int status = -1;
    std::string out, err;
};

class CliChips : public testing::Test {
  protected:
    // gtest builds a new fixture object for each test, so each test gets its own directory, used
    // as BRAXO_HOME and as the place for scratch files.
    test::TempDir dir;

    // Copies the shipped sample database into the home directory, so tests can damage or rewrite
    // it freely; a failed copy stops the test before any command runs.
    void SetUp() override {
        std::string sample;
        ASSERT_EQ(readFile(std::string(BRAXO_DATA_DIR) + "/bxchip.cps", sample), FileOk);
        ASSERT_EQ(writeFileAtomic(dir.file("bxchip.cps"), sample), FileOk);
    }

    // Runs the CLI through the shell with BRAXO_HOME set to the test directory, sends both streams
    // to files and reads them back. args is spliced in unquoted, so "a b" reaches the program as
    // two arguments.
    CliRun chips(const std::string& args) {
        CliRun run;
        const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
        const std::string command = "BRAXO_HOME=" + dir.path() + " " + BRAXO_CLI_PATH + " chips " +
                                    args + " >" + out + " 2>" + err;
        const int raw = std::system(command.c_str());
        // On POSIX, std::system returns a wait status rather than the exit code; WEXITSTATUS
        // extracts the code only when WIFEXITED says the child ended normally.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        readFile(out, run.out);
        readFile(err, run.err);
        return run;
    }
};

// Exit codes: 0 when something matches, 1 when nothing does, and 2 when more than one filter
// argument is given. Lower-case filters still match upper-case names, as "rl78" and "s12xs1" show.
TEST_F(CliChips, FilterListsTheMatchingModelsInListOrder) {
    const CliRun run = chips("rl78");
    ASSERT_EQ(run.status, 0) << run.err;
    // Columns are series, subseries and model, followed by each region as type:start-end in
    // hexadecimal.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "RL78     G13    R5F100GE       0:0-FFFF 1:F1000-F1FFF\n");
    // 14 newline-terminated rows, one per matching record.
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
    // 18 is the length of the old ROOM text. The new end address has 11 characters, which is more
    // than the 9 allowed, so UPD78F0501 is dropped.
    text.replace(text.find("ROOM:<1>{0|0|3fff}"), 18, "ROOM:<1>{0|0|3ffffffffff}");  // UPD78F0501
    // 17 is the length of "MODULE:R5F100LE\r\n". With no name, the record is reported under the
    // field name MODULE.
    text.replace(text.find("MODULE:R5F100LE\r\n"), 17, "MODULE:\r\n");
    ASSERT_EQ(writeFileAtomic(dir.file("damaged.cps"), text), FileOk);

    const CliRun damaged = chips("--check " + dir.file("damaged.cps"));
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.err, dir.file("damaged.cps") +
                               ":12: UPD78F0501: ROOM: region 0 end address must have 1 to 9 "
                               "characters (line 16)\n" +
                               dir.file("damaged.cps") +
                               ":309: MODULE: name is empty (line 312)\n");
    // 57 records in the sample, less the 2 dropped, gives 55.
    EXPECT_EQ(damaged.out, "55 records loaded, 2 dropped\n");

    // A number wider than its field loads with its low bits, and is reported.
    std::string wide = text;
    // 14 is the length of "BLOCKCOUNT:<8>". In 16 bits, 70008 becomes 70008 - 65536 = 4472. The
    // text still carries the two damaged records, so they are dropped again.
    wide.replace(wide.find("BLOCKCOUNT:<8>"), 14, "BLOCKCOUNT:<70008>");
    ASSERT_EQ(writeFileAtomic(dir.file("wide.cps"), wide), FileOk);
    const CliRun cut = chips("--check " + dir.file("wide.cps"));
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find(
                  "loaded with a value cut: BLOCKCOUNT:<70008> does not fit 16 bits; read as 4472"),
              std::string::npos)
        << cut.err;
    // A value cut to fit its field makes the exit status 1, even though the record still loads.
    EXPECT_EQ(cut.out, "55 records loaded, 2 dropped, 1 with values cut to their field\n");

    const CliRun sample = chips("--check " + dir.file("bxchip.cps"));
    EXPECT_EQ(sample.status, 0) << sample.err;
    EXPECT_EQ(sample.out, "57 records loaded, 0 dropped\n");

    // Listing warns that records were left out.
    ASSERT_EQ(writeFileAtomic(dir.file("bxchip.cps"), text), FileOk);
    const CliRun list = chips("");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.err.find("2 records"), std::string::npos) << list.err;

    // An unreadable file gives exit status 1; --check with no path is a usage error and gives 2.
    EXPECT_EQ(chips("--check " + dir.file("missing.cps")).status, 1);
    EXPECT_EQ(chips("--check").status, 2);
}

// The shell side of the rewrite: braxo-cli chips --add on the operator's
// database changes nothing but the new records.
TEST_F(CliChips, AddChangesNothingButTheNewRecords) {
    const std::string original = fixture::bytes(false);
    ASSERT_EQ(writeFileAtomic(dir.file("bxchip.cps"), original), FileOk);
    // The family table is written next to the database in the home directory, with entry 32 for
    // UPD78F names and entry 67 for R5F100 names.
    ASSERT_EQ(writeFileAtomic(
                  dir.file("bx.ini"),
                  "START\r\nSERIES_NAME(\"Dorwin.dll\", 32, \"UPD78F\", \"78K0\", \"\", 0)\r\n"
                  "SERIES_NAME(\"Quenby.dll\", 67, \"R5F100\", \"RL78\", \"G13\", 2)\r\n"),
              FileOk);
    // UPD78F0520 is a new record with a non-ASCII note. In new.cps it is followed by a record
    // named UPD78F0500, which is counted as already present, and by a record named HALF that lacks
    // PORTDEF.
    const std::string added = fixture::rec("78K0<32>", "<>", "UPD78F0520", "<1>{0|0|ffff}",
                                           fixture::blocks(64, 1024), "新");
    ASSERT_EQ(
        writeFileAtomic(dir.file("new.cps"), added + "\r\n" +
                                                 fixture::rec("78K0<32>", "<>", "UPD78F0500",
                                                              "<0>{", fixture::blocks(1, 1), "") +
                                                 "\r\n[\r\nMODULE:HALF\r\n]\r\n"),
        FileOk);
    const std::string prm = std::string(BRAXO_DATA_DIR) + "/samples/uPD78F0512.prm";

    const CliRun run =
        chips("--add " + dir.file("new.cps") + " " + prm + " " + dir.file("none.prm"));
    // Expected counts: 2 added (UPD78F0520 and the .prm model), 1 already present, and 2 failed
    // (HALF and the missing none.prm).
    EXPECT_EQ(run.status, 1);  // two files failed
    EXPECT_EQ(run.out, "added 2, already present 1, failed 2\n");
    // rfind(s, 0) == 0 tests that stderr starts with the HALF error.
    EXPECT_EQ(run.err.rfind(dir.file("new.cps") + ":21: HALF: missing PORTDEF:<\n", 0), 0u)
        << run.err;
    EXPECT_NE(run.err.find(dir.file("none.prm") + ": "), std::string::npos) << run.err;

    // Both new models stand after UPD78F0511, sorted; every other byte is the original's.
    std::string expectedRecords;
    auto fromPrm = importPrmFile(prm, fixture::table());
    ASSERT_TRUE(fromPrm);
    // parseChipRecord is given the record text without the first and last character of rec's
    // output.
    auto fromCps = parseChipRecord(added.substr(1, added.size() - 2));
    ASSERT_TRUE(fromCps);
    // The .prm model UPD78F0512 sorts before UPD78F0520, and each record is preceded by a CRLF.
    for (const ChipRecord* r : {fromPrm.get(), fromCps.get()}) {
        expectedRecords += "\r\n";
        formatChipRecord(*r, expectedRecords);
    }
    // This is the offset just past the end of the line that holds the first "]" after UPD78F0511,
    // which is where the two new records go.
    const size_t cut = original.find("\n", original.find("]", original.find("UPD78F0511"))) + 1;
    std::string saved;
    ASSERT_EQ(readFile(dir.file("bxchip.cps"), saved), FileOk);
    EXPECT_EQ(saved, original.substr(0, cut) + expectedRecords + original.substr(cut));

    // The same records still do not load, each named with its line.
    const CliRun check = chips("--check " + dir.file("bxchip.cps"));
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "7 records loaded, 5 dropped\n");
    // Each fixture piece that carries a drop reason must appear on stderr as "model: reason".
    for (const fixture::Piece& p : fixture::pieces()) {
        if (!p.dropped) continue;
        EXPECT_NE(check.err.find(std::string(p.model) + ": " + p.dropped), std::string::npos)
            << p.kind << "\n"
            << check.err;
    }

    // Nothing new: the file is not touched.
    const CliRun again = chips("--add " + dir.file("new.cps"));
    EXPECT_EQ(again.out, "added 0, already present 2, failed 1\n");
    std::string still;
    ASSERT_EQ(readFile(dir.file("bxchip.cps"), still), FileOk);
    EXPECT_EQ(still, saved);
    EXPECT_EQ(chips("--add").status, 2);
}

}  // namespace
}  // namespace bx::chipdb
