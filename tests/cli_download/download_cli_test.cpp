// braxo-cli download against progsim processes, each test with a device
// directory and a data directory of its own: what the programmer received
// is read back from progsim --dump.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "chipdb/chip_database.h"
#include "chipdb/chip_list.h"
#include "chipdb/plugin_defaults.h"
#include "codedata/code_image.h"
#include "codedata/custom_id.h"
#include "codedata/dats_record.h"
#include "codedata/image_writers.h"
#include "codedata/project_seal.h"
#include "link/frames.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "plugins/common/param_block.h"
#include "subprocess.h"
#include "ui/headless/headless_backend.h"

namespace bx::cli {
namespace {

using namespace bx::usb::test;
using Bytes = std::vector<uint8_t>;

constexpr char kModel[] = "UPD78F0500";  // 78K0 (Dorwin), one region 0-0x1FFF
// The code of app.hex starts here. The marker therefore sits at 0x0100 + 40 = 0x0128, and the byte
// after it is at 0x012C.
constexpr uint32_t kCodeStart = 0x0100;
constexpr size_t kMarkerAt = 40;  // "BXID" inside the code

// The code of app.hex: 300 bytes at 0x0100 with the marker "BXID" in them.
Bytes appCode() {
    // Byte i is (i * 13 + 1) mod 256, giving 1, 14, 27, and so on. Bytes 40-43 are then
    // overwritten with the marker.
    Bytes code(300);
    for (size_t i = 0; i < code.size(); ++i) code[i] = uint8_t(i * 13 + 1);
    std::copy_n("BXID", 4, code.begin() + long(kMarkerAt));
    return code;
}

// Holds one progsim dump: the project bytes and their parsed contents. image, options and chip
// slice the project at the offsets and lengths parseProject found.
struct Dump {
    bool present = false;
    Bytes project;  // opened
    codedata::ProjectContents contents;
    std::string text;

    Bytes image() const {
        return Bytes(project.begin() + long(contents.imageOffset),
                     project.begin() + long(contents.imageOffset + contents.total));
    }
    Bytes options() const {
        return Bytes(project.begin() + long(contents.optionsOffset),
                     project.begin() + long(contents.optionsOffset + contents.optionsLength));
    }
    Bytes chip() const {
        return Bytes(project.begin() + long(contents.chipOffset),
                     project.begin() + long(contents.chipOffset + contents.chipLength));
    }
};

class DownloadCli : public ::testing::Test {
  protected:
    // Each test gets a fresh temporary directory holding a home with copies of bx.ini and
    // bxchip.cps. It also gets an environment that sends the device directory and BRAXO_HOME there
    // and empties PARLINK_USB_IDS. Finally, app.hex is written from one 300-byte block at
    // kCodeStart, with gaps filled with 0xFF.
    DownloadCli() {
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/braxo-download-XXXXXX";
        if (mkdtemp(pattern.data())) dir = pattern;
        home = dir + "/home";
        dumpDir = dir + "/dump";
        std::filesystem::create_directories(home);
        for (const char* name : {"bx.ini", "bxchip.cps"})
            std::filesystem::copy_file(programPath(name), home + "/" + name);
        env = environmentWith({{"PARLINK_DEVICE_DIR", dir + "/devices"},
                               {"PARLINK_USB_IDS", ""},
                               {"BRAXO_HOME", home}});
        codedata::CodeImage image;
        image.blocks.push_back({kCodeStart, appCode()});
        codedata::updateTotal(image);
        app = dir + "/app.hex";
        EXPECT_EQ(codedata::writeImageFile(image, app, 0xFF), codedata::WriteOk);
    }
    // Each progsim started is sent SIGTERM and reaped before the directory is removed. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    ~DownloadCli() override {
        for (pid_t pid : sims) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // progsim dumping into dumpDir, started and listed.
    void startSim(std::vector<std::string> args = {}, int count = 1) {
        // Each progsim gets its own output file, numbered by how many were started before it.
        const std::string out = dir + "/sim" + std::to_string(sims.size()) + ".out";
        args.insert(args.end(), {"--dump", dumpDir, "--count", std::to_string(count)});
        pid_t pid = startProgram("progsim", args, env, out);
        ASSERT_GT(pid, 0);
        sims.push_back(pid);
        // Polls up to 300 times, 10 ms apart (about 3 seconds), until the output has one line per
        // simulated programmer. FAIL only returns from this function, so the caller goes on.
        for (int i = 0; i < 300; ++i) {
            const std::string text = readFile(out);
            if (std::count(text.begin(), text.end(), '\n') == count) return;
            usleep(10000);
        }
        FAIL() << "progsim did not start";
    }

    RunResult download(std::vector<std::string> args) {
        // The subcommand is put first, and braxo-cli runs with dir as its working directory, so
        // relative paths resolve there.
        args.insert(args.begin(), "download");
        return runProgram("braxo-cli", args, env, dir);
    }

    // The last project of any programmer, or with an id that programmer's last.
    Dump dump(const std::string& programmer = {}) const {
        // With an id, the programmer's own subdirectory is read, as rack tests need.
        const std::string from = programmer.empty() ? dumpDir : dumpDir + "/" + programmer;
        Dump d;
        std::string bin;
        // Without project.bin the dump is not present and everything else stays empty.
        if (readFile(from + "/project.bin", bin) != FileOk) return d;
        d.present = true;
        d.project.assign(bin.begin(), bin.end());
        EXPECT_EQ(codedata::parseProject(d.project.data(), d.project.size(), &d.contents),
                  codedata::ProjectOk);
        EXPECT_EQ(readFile(from + "/project.txt", d.text), FileOk);
        return d;
    }

    // The block the model's plug-in builds on its defaults.
    Bytes defaultBlock(const std::string& model) {
        std::string ini;
        EXPECT_EQ(readFile(home + "/bx.ini", ini), FileOk);
        chipdb::FamilyTable table;
        EXPECT_EQ(chipdb::parseFamilyTable(decodeTextFile(ini), &table), chipdb::FamilyTableOk);
        chipdb::ChipList chips;
        EXPECT_EQ(chipdb::loadChipDatabase(home + "/bxchip.cps", true, &chips), chipdb::ChipDbOk);
        const chipdb::ChipRecord* record = chipdb::findChipByModel(chips, model);
        EXPECT_NE(record, nullptr);
        Bytes block;
        std::string problem;
        ui::HeadlessBackend backend;
        if (!record) return block;
        EXPECT_EQ(
            chipdb::pluginDefaultBlock(table, *record, programDir(), backend, &block, &problem),
            chipdb::PluginDefaultsOk)
            << problem;
        return block;
    }

    std::string dir, home, dumpDir, app;
    std::vector<std::string> env;
    std::vector<pid_t> sims;
};

Bytes section(const Bytes& block, size_t at) {
    // The first two bytes at `at` give the section's length, and that length includes those two
    // bytes. For example, a length of 0x40 takes bytes at to at + 0x3F.
    const size_t length = link::get16(&block.at(at));
    return Bytes(block.begin() + long(at), block.begin() + long(at + length));
}

TEST_F(DownloadCli, ProgrammerReceivesTheImageLimitAndChipSection) {
    startSim();
    RunResult r = download({"--chip", kModel, "--limit", "100", app});
    ASSERT_EQ(r.status, 0) << r.err;
    // The progress messages must appear consecutively and in this order on stderr.
    EXPECT_NE(r.err.find(
                  "数据加密处理...\n下载初始化...\n开始下载...\n校验...\n校验正确!!\n下载成功!!\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("@000255000"), std::string::npos) << r.err;  // prefix stripped

    const Dump d = dump();
    ASSERT_TRUE(d.present);
    ASSERT_EQ(d.contents.blocks.size(), 1u);
    EXPECT_EQ(d.contents.blocks[0].start, kCodeStart);
    EXPECT_EQ(d.image(), appCode());
    // --limit 100 reaches the project. fileCount is stored as the character '1', not the number,
    // and a 78K0 project carries no loader.
    EXPECT_EQ(d.contents.limit, 100u);
    EXPECT_EQ(d.contents.fileNames, std::vector<std::string>{"app.hex"});
    EXPECT_EQ(d.contents.fileCount, '1');
    EXPECT_EQ(d.contents.loaderLength, 0u);

    // The chip section is the one the model's family plug-in builds.
    const Bytes block = defaultBlock(kModel);
    ASSERT_FALSE(block.empty());
    // The chip section sent must be byte for byte the section of the plug-in's default block.
    EXPECT_EQ(d.chip(), section(block, param::kChipAt));
    // Type id 0x0021 is 33, one of the ids the sample database must contain.
    for (const char* line : {"limit: 100\n", "  type id 0x0021, model UPD78F0500\n",
                             "  region 0: type 0, 0x00000000-0x00001FFF\n",
                             "image: 300 bytes in 1 blocks", "files: 1 \"app.hex\"\n"})
        EXPECT_NE(d.text.find(line), std::string::npos) << line << "\n" << d.text;

    // The programmer works to the new limit.
    r = runProgram("braxo-cli", {"info"}, env, dir);
    // info reads the limit back from the simulated programmer after the download.
    EXPECT_NE(r.out.find("当前配置限制次数:100"), std::string::npos) << r.out;
}

TEST_F(DownloadCli, WrongIdentityAtTheProgrammerFails) {
    startSim({"--wrong-identity"});
    RunResult r = download({"--chip", kModel, "--limit", "100", app});
    // A programmer reporting the wrong identity makes verification fail and the command exit with
    // 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\n校验...\n校验失败!!!\n下载失败!!\n"), std::string::npos) << r.err;
    // The last line names the cause.
    const std::string last = "\nbraxo-cli download: download failed: 校验失败!!!\n";
    // Takes the tail of stderr as long as the expected line; the min keeps substr valid if stderr
    // is shorter.
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), last.size())), last) << r.err;
    EXPECT_EQ(r.err.find("@255000000"), std::string::npos) << r.err;
    // A failed verification leaves no dumped project.
    EXPECT_FALSE(dump().present);
}

TEST_F(DownloadCli, ParameterBlockSources) {
    // A block that differs from the plug-in's defaults in its options.
    Bytes saved = defaultBlock(kModel);
    ASSERT_FALSE(saved.empty());
    // Options offsets are relative to the options section, which begins at kOptionsAt with its own
    // length.
    saved[param::kOptionsAt + param::OptVoltage] = 2;
    saved[param::kOptionsAt + param::OptEndAction] = 1;
    // A valid block, but for a different model.
    Bytes other = defaultBlock("UPD78F0545");
    const std::string paramsFile = dir + "/saved.dats";
    ASSERT_EQ(codedata::saveDats(codedata::makeDatsRecord(true, "5", saved), paramsFile),
              codedata::DatsOk);

    const struct {
        const char* name;
        const Bytes* dataDirBlock;  // the data directory's bx.dats, if any
        bool withParams;
        const Bytes* expected;
        const char* origin;
    } cases[] = {
        {"plug-in defaults", nullptr, false, nullptr, "the Dorwin.dll defaults for UPD78F0500"},
        {"saved block of the model", &saved, false, &saved, "bx.dats"},
        {"saved block of another model", &other, false, nullptr, "Dorwin.dll defaults"},
        {"--params over the saved one", &other, true, &saved, "saved.dats"},
    };
    const Bytes defaults = defaultBlock(kModel);
    startSim();
    for (const auto& c : cases) {
        // Removed before each case so a bx.dats written by an earlier case cannot decide this one.
        std::filesystem::remove(home + "/bx.dats");
        if (c.dataDirBlock) {
            ASSERT_EQ(codedata::saveDats(codedata::makeDatsRecord(false, "", *c.dataDirBlock),
                                         home + "/bx.dats"),
                      codedata::DatsOk);
        }
        std::vector<std::string> args = {"--chip", kModel, app};
        // --params is put ahead of the other arguments.
        if (c.withParams) args.insert(args.begin(), {"--params", paramsFile});
        RunResult r = download(args);
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.origin), std::string::npos) << c.name << "\n" << r.err;
        const Dump d = dump();
        // The options section is compared as a whole, with the count-limit field set to kNoLimit
        // since no --limit is given.
        Bytes expected = section(c.expected ? *c.expected : defaults, param::kOptionsAt);
        // The download writes the limit (none here); the rest is the block's.
        link::put32(&expected[param::OptCountLimit], codedata::kNoLimit);
        EXPECT_EQ(d.options(), expected) << c.name;
    }
}

TEST_F(DownloadCli, ParamsOfAnotherModelOrDamagedAreRefused) {
    startSim();
    const std::string paramsFile = dir + "/other.dats";
    ASSERT_EQ(codedata::saveDats(codedata::makeDatsRecord(false, "", defaultBlock("UPD78F0545")),
                                 paramsFile),
              codedata::DatsOk);
    RunResult r = download({"--chip", kModel, "--params", paramsFile, app});
    EXPECT_EQ(r.status, 1);
    // A parameter file for another model is refused and named by its model.
    EXPECT_NE(r.err.find("for model UPD78F0545, not UPD78F0500"), std::string::npos) << r.err;

    std::string bytes;
    ASSERT_EQ(readFile(paramsFile, bytes), FileOk);
    // Flipping one bit of byte 10 must be detected as damage.
    bytes[10] ^= 1;
    ASSERT_EQ(writeFileAtomic(paramsFile, bytes), FileOk);
    r = download({"--chip", kModel, "--params", paramsFile, app});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;

    r = download({"--chip", kModel, "--params", dir + "/none.dats", app});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("none.dats: no such file"), std::string::npos) << r.err;

    // A FIFO named as the file is refused at once, not waited on.
    const std::string fifo = dir + "/fifo.dats";
    // Opening a FIFO for reading would block until a writer came; the download must refuse it
    // instead.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    r = download({"--chip", kModel, "--params", fifo, app});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(fifo + ": a FIFO, not a regular file"), std::string::npos) << r.err;

    // A model name from the file cannot drive the terminal: its control
    // characters show escaped.
    Bytes hostile = defaultBlock("UPD78F0545");
    const char name[] = "\x1B]0;owned\x07X";
    // sizeof includes the terminating NUL, so the copied name ends there.
    std::copy_n(name, sizeof name, hostile.begin() + long(param::kChipAt + param::ChipModelName));
    ASSERT_EQ(codedata::saveDats(codedata::makeDatsRecord(false, "", hostile), paramsFile),
              codedata::DatsOk);
    r = download({"--chip", kModel, "--params", paramsFile, app});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("for model \\x1B]0;owned\\x07X, not UPD78F0500"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
    EXPECT_FALSE(dump().present);  // nothing was sent
}

// A found marker puts the ID just past it, at 0x0100 + 40 + 4 = 0x012C. A missing marker still
// downloads, with a warning and an ID length of 0.
TEST_F(DownloadCli, CustomIdReachesTheOptionsSection) {
    startSim();
    const struct {
        const char* name;
        std::vector<std::string> args;
        uint32_t length, address;
        const char* message;
    } cases[] = {
        {"typed address",
         {"--id", "0001", "--id-length", "4", "--id-address", "1F00"},
         4,
         0x1F00,
         nullptr},
        {"found marker",
         {"--id", "A1B2C3", "--id-length", "2", "--id-marker", "BXID"},
         2,
         kCodeStart + kMarkerAt + 4,
         nullptr},
        {"missing marker",
         {"--id", "01", "--id-length", "1", "--id-marker", "NOPE"},
         0,
         0,
         "代码数据中找不到标识:“NOPE”!!, 自定义ID将设置失败!!"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--chip", kModel, app};
        args.insert(args.begin(), c.args.begin(), c.args.end());
        RunResult r = download(args);
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        if (c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
        const Bytes options = dump().options();
        EXPECT_EQ(link::get32(&options[param::OptCustomIdLength]), c.length) << c.name;
        // The address is checked only when an ID is set.
        if (c.length) {
            EXPECT_EQ(link::get32(&options[param::OptCustomIdAddress]), c.address) << c.name;
        }
    }
}

TEST_F(DownloadCli, FillCoversTheChipRegions) {
    startSim();
    RunResult r = download({"--chip", kModel, "--fill", "5A", app});
    ASSERT_EQ(r.status, 0) << r.err;
    const Dump d = dump();
    // Region 0 is 0x2000 bytes, all filled with 0x5A except the code at 0x0100-0x022B (300 bytes).
    Bytes expected(0x2000, 0x5A);
    const Bytes code = appCode();
    std::copy(code.begin(), code.end(), expected.begin() + kCodeStart);
    EXPECT_EQ(d.image(), expected);
}

TEST_F(DownloadCli, ChoosesTheProgrammerAndSealsForIt) {
    // Two programmers whose ids differ in the first eight bytes, which the
    // link keys are made of.
    startSim({"--id", "53494D000000000100000000"});
    startSim({"--id", "53494D000000000200000000"});
    // With two programmers and no -d the download is refused, and the message must point to -d.
    RunResult r = download({"--chip", kModel, app});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("-d"), std::string::npos) << r.err;
    // A 16-digit prefix is enough to pick the second programmer, and the dump names the full id.
    r = download({"--chip", kModel, "-d", "53494D0000000002", app});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dump().text.find("programmer 53494D000000000200000000\n"), std::string::npos);
}

// The simulated programmers' ids: 53494D00000000000000000N.
std::string simId(int n) {
    // Only single-digit n keeps the id at 24 hex digits.
    return "53494D00000000000000000" + std::to_string(n);
}

// A line of the output that starts with prefix, or "".
std::string lineStarting(const std::string& text, const std::string& prefix) {
    // Walks line by line. A last line without a newline ends at the text's end, and the returned
    // line has no newline.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0) return text.substr(at, end - at);
        at = end + 1;
    }
    return {};
}

// With --limit 100 and ID start 1, each programmer gets 100 serials: 1-100 (00000001-00000064),
// 101-200, 201-300 and 301-400 (0000012D-00000190).
TEST_F(DownloadCli, RackOfFourGetsOneProjectWithSerialRangesOfTheirOwn) {
    startSim({}, 4);
    RunResult r = download({"--chip", kModel, "--limit", "100", "--id", "00000001", "--id-length",
                            "4", "--id-address", "1F00", "-d", "all", app});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const char* const serials[4][2] = {{"00000001", "00000064"},
                                       {"00000065", "000000C8"},
                                       {"000000C9", "0000012C"},
                                       {"0000012D", "00000190"}};
    Bytes first;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::string line = lineStarting(r.out, std::to_string(n) + " " + simId(n) + " ");
        EXPECT_NE(line.find(" verified "), std::string::npos) << r.out;
        EXPECT_NE(
            line.find(std::string(", serials ") + serials[n - 1][0] + " to " + serials[n - 1][1]),
            std::string::npos)
            << line;
        EXPECT_NE(r.err.find(simId(n) + ": 校验正确!!\n"), std::string::npos) << r.err;

        // Each programmer's own dump: its start value in the custom ID.
        const Dump d = dump(simId(n));
        ASSERT_TRUE(d.present);
        EXPECT_NE(d.text.find("programmer " + simId(n) + "\n"), std::string::npos);
        const Bytes options = d.options();
        EXPECT_EQ(link::get32(&options[param::OptCustomIdLength]), 4u);
        EXPECT_EQ(link::get32(&options[param::OptCustomIdAddress]), 0x1F00u);
        // The start value is stored big-endian. For example, n = 2 gives 101 = 0x65, so 00 00 00
        // 65.
        const uint32_t start = 1 + 100 * uint32_t(n - 1);
        EXPECT_EQ(Bytes(options.begin() + param::OptCustomIdValue,
                        options.begin() + param::OptCustomIdValue + 4),
                  (Bytes{uint8_t(start >> 24), uint8_t(start >> 16), uint8_t(start >> 8),
                         uint8_t(start)}));
        EXPECT_EQ(d.image(), appCode());
        EXPECT_EQ(d.contents.limit, 100u);

        // Otherwise the same project: from the file names on, all but the
        // custom ID value (the header's key, sum and time belong to the sealing).
        Bytes rest(d.project.begin() + long(codedata::kFileCountOffset), d.project.end());
        // Moves the ID value's offset in the project into rest's coordinates, so only those 4
        // bytes are zeroed before the projects are compared.
        const size_t value =
            d.contents.optionsOffset + param::OptCustomIdValue - codedata::kFileCountOffset;
        std::fill_n(rest.begin() + long(value), 4, 0);
        if (first.empty()) first = rest;
        EXPECT_EQ(rest, first);
    }
    EXPECT_NE(r.out.find("\n4 of 4 programmers verified the project\n"), std::string::npos)
        << r.out;
}

TEST_F(DownloadCli, ARackProgrammerThatNeverConfirmsIsNamed) {
    // progsim is told to leave one programmer's verdict unanswered, and the test expects the
    // programmer numbered 3 to be the one not verified.
    startSim({"--faulty", "2", "--no-reply", "verdict"}, 4);
    RunResult r = download({"--chip", kModel, "-d", "all", app});
    EXPECT_EQ(r.status, 1) << r.err;
    for (int n = 1; n <= 4; ++n) {
        const std::string verdict = n == 3 ? " not verified (校验失败!!!) " : " verified ";
        EXPECT_NE(lineStarting(r.out, std::to_string(n) + " " + simId(n) + verdict), "")
            << n << "\n"
            << r.out;
    }
    EXPECT_NE(r.out.find("\n3 of 4 programmers verified the project\n"), std::string::npos)
        << r.out;
    const std::string last =
        "braxo-cli download: 1 of 4 programmers did not verify the project: 3 " + simId(3) +
        " (校验失败!!!)\n";
    // Guards the substr below when stderr is shorter than the expected last line.
    ASSERT_GE(r.err.size(), last.size());
    EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
}

// Output numbers are positions in the list, not programmer numbers. With start 0x0010 and stride
// 16, programmer 3 comes first and gets 0010-001F, and programmer 1 gets 0020-002F. Both IDs go to
// 0x012C via the marker.
TEST_F(DownloadCli, ListedProgrammersInTheOrderGiven) {
    startSim({}, 3);
    RunResult r = download({"--chip", kModel, "--id", "0010", "--id-length", "2", "--id-marker",
                            "BXID", "--id-stride", "16", "-d", "3,1", app});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(lineStarting(r.out, "1 " + simId(3) + " verified ").find(", serials 0010 to 001F"),
              std::string::npos)
        << r.out;
    EXPECT_NE(lineStarting(r.out, "2 " + simId(1) + " verified ").find(", serials 0020 to 002F"),
              std::string::npos)
        << r.out;
    for (const auto& [n, value] : {std::pair{3, 0x10}, std::pair{1, 0x20}}) {
        const Bytes options = dump(simId(n)).options();
        ASSERT_FALSE(options.empty());
        EXPECT_EQ(options[param::OptCustomIdValue], 0);
        EXPECT_EQ(options[param::OptCustomIdValue + 1], value);
        EXPECT_EQ(link::get32(&options[param::OptCustomIdAddress]), kCodeStart + kMarkerAt + 4);
    }
    // Programmer 2 was not listed, so it received nothing.
    EXPECT_FALSE(dump(simId(2)).present);
}

// Option faults exit with 2 and device-choice faults with 1. In the first case, programmer 3
// starts at FFFFFFFE + 2 x 1 = 0x100000000, which needs 5 bytes.
TEST_F(DownloadCli, RackRangesThatCannotHoldAreRefusedBeforeAnythingIsSent) {
    startSim({}, 4);
    const std::vector<std::string> id = {"--id-length", "4", "--id-address", "1F00"};
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {"start value past the ID's length",
         {"--id", "FFFFFFFE", "--id-stride", "1", "-d", "all"},
         2,
         "programmer 3's custom ID start value FFFFFFFE + 2 x 1 does not fit in 4 bytes"},
        {"no stride and no limit", {"--id", "01", "-d", "all"}, 2, "--id-stride N or --limit N"},
        {"stride below the limit",
         {"--id", "01", "--limit", "10", "--id-stride", "5", "-d", "all"},
         2,
         "--id-stride 5 is below --limit 10"},
        {"a programmer named twice", {"-d", "1,1"}, 1, "is named twice"},
        {"a programmer that is not there", {"-d", "2,5"}, 1, "no programmer number 5"},
        {"stride without an ID", {"--id-stride", "5", "-d", "all"}, 2, "--id-stride needs --id"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--chip", kModel};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The ID length and address are added only with --id, since they are refused without it.
        if (std::find(c.args.begin(), c.args.end(), "--id") != c.args.end())
            args.insert(args.end(), id.begin(), id.end());
        args.push_back(app);
        RunResult r = download(args);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    }
    // No case, refused or not, may leave a dump.
    EXPECT_FALSE(dump().present);
}

TEST_F(DownloadCli, HcsTwelveProjectsCarryTheLoaderFile) {
    startSim();
    // The 12-byte loader file must arrive padded to 16 bytes with 0xFF, at the end of the project.
    const std::string loader = "loader 13 b.";  // 12 bytes: padded to 16
    ASSERT_EQ(writeFileAtomic(home + "/HCS12.bin", loader), FileOk);
    RunResult r = download({"--chip", "MC9S12DG128", app});
    ASSERT_EQ(r.status, 0) << r.err;
    const Dump d = dump();
    ASSERT_EQ(d.contents.loaderLength, 16u);
    Bytes expected(loader.begin(), loader.end());
    expected.resize(16, 0xFF);
    EXPECT_EQ(Bytes(d.project.begin() + long(d.contents.loaderOffset), d.project.end()), expected);
    EXPECT_NE(d.text.find("loader: 16 bytes"), std::string::npos) << d.text;
}

TEST_F(DownloadCli, NothingIsSentWhenTheProjectCannotBeMade) {
    startSim();
    const std::string empty = dir + "/empty.hex";
    // The file holds only an end-of-file record, so it has no code.
    ASSERT_EQ(writeFileAtomic(empty, ":00000001FF\r\n"), FileOk);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {"unknown model", {"--chip", "NOSUCHCHIP", app}, 1, "no chip model NOSUCHCHIP"},
        {"no plug-in for the family", {"--chip", "R5F51115", app}, 1, "no family plug-in"},
        {"HCS12 without its loader", {"--chip", "MC9S12DG128", app}, 1, "RAM.ini失败!!"},
        {"missing code file", {"--chip", kModel, dir + "/none.hex"}, 1, "none.hex"},
        {"code without data", {"--chip", kModel, empty}, 1, "数据解析错误!!"},
        {"raw binary without address", {"--chip", kModel, dir + "/a.bin"}, 2, "needs @ADDR"},
        {"bad limit", {"--chip", kModel, "--limit", "1x", app}, 2, "限制次数输入有误!!"},
    };
    for (const auto& c : cases) {
        RunResult r = download(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    }
    EXPECT_FALSE(dump().present);
}

TEST_F(DownloadCli, HelpAndWithoutProgrammer) {
    RunResult r = download({"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind at position 0 tests that stdout starts with the usage line.
    EXPECT_EQ(r.out.rfind("usage: braxo-cli download --chip MODEL", 0), 0u) << r.out;
    // No progsim is running here, so the download finds no programmer.
    r = download({"--chip", kModel, app});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no programmer"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace bx::cli
