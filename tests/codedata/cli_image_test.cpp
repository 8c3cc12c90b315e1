// braxo-cli image as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "../platform/other_user.h"
#include "record_text.h"

namespace bx::codedata::test {
namespace {

// Status stays -1 when the child did not exit normally, for example when it was killed by a
// signal.
struct CliRun {
    int status = -1;
    std::string out, err;
};

class CliImage : public testing::Test {
  protected:
    TempDir dir;

    // Runs a shell command with stdout and stderr captured.
    CliRun shell(const std::string& command) {
        CliRun run;
        const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
        const int raw = std::system((command + " >" + out + " 2>" + err).c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = readWholeFile(out);
        run.err = readWholeFile(err);
        return run;
    }
    // env is a shell prefix such as VAR=value, so the variable is set for this one command only.
    CliRun cli(const std::string& args, const std::string& env = "") {
        return shell(env + " " + BRAXO_CLI_PATH + " image " + args);
    }
};

TEST_F(CliImage, ObjcopyHexWritesBackTheSameBinary) {
    std::mt19937 random(4242);
    // 70001 is 0x11171, the length expected on the first output line below.
    std::string original(70001, '\0');  // crosses a 64 KiB boundary, odd length
    for (char& c : original) c = char(random());
    const std::string bin = dir.file("random.bin"), hex = dir.file("random.hex"),
                      back = dir.file("back.bin");
    writeFile(bin, original);
    const CliRun objcopy =
        shell(std::string(OBJCOPY_PATH) + " -I binary -O ihex " + bin + " " + hex);
    ASSERT_EQ(objcopy.status, 0) << objcopy.err;

    const CliRun run = cli(hex + " --write " + back);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readWholeFile(back), original);
    // A single block of the full length shows that the records written by the converter, split at
    // 64 KiB, are joined back into one block.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "start 0x00000000 length 0x11171");
}

TEST_F(CliImage, ListsBlocksAndInfoLine) {
    const std::string hex = dir.file("a.hex"), bin = dir.file("b.bin");
    // The two data bytes at 0x0000 and the one at 0x1000 are far apart, so they stay as separate
    // blocks.
    writeFile(hex, joinLines({ihex(0, 0x0000, {0x01, 0x02}), ihex(0, 0x1000, {0x03}), ihexEnd()}));
    writeFile(bin, "\x10\x20");
    // The raw file is placed at 0x1001, right after the HEX byte at 0x1000, so that block grows to
    // 3 bytes. The checksum is the 16-bit negated byte sum: 1+2+3+0x10+0x20 = 0x36, and
    // 0x10000-0x36 = 0xFFCA.
    const CliRun run = cli(hex + " " + bin + "@1001");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "start 0x00000000 length 0x2\n"
              "start 0x00001000 length 0x3\n"
              "数据大小:5(0.00kb), 校验和:0xffca\n");
}

TEST_F(CliImage, NearBlocksOfOneFileAreJoinedAsOnLoading) {
    const std::string hex = dir.file("a.hex"), out = dir.file("o.bin");
    // The 16-byte gap between 0x0001 and 0x0011 is closed on loading, giving one block of length
    // 0x12. The gap up to 0x300 is too wide, so 0x300 starts its own block.
    writeFile(hex, joinLines({ihex(0, 0x0000, {0x01}), ihex(0, 0x0011, {0x02}),
                              ihex(0, 0x0300, {0x03}), ihexEnd()}));
    const CliRun run = cli("--fill 00 --write " + out + " " + hex);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find("数据")),
              "start 0x00000000 length 0x12\nstart 0x00000300 length 0x1\n");
    // The loading gap is 0xFF; the gap to 0x300 is written with the fill byte.
    const std::string bytes = readWholeFile(out);
    // The written binary starts at address 0 and ends at the last byte, 0x300, hence 0x301 bytes.
    ASSERT_EQ(bytes.size(), 0x301u);
    EXPECT_EQ(bytes[0x05], '\xFF');
    EXPECT_EQ(bytes[0x12], '\x00');
    EXPECT_EQ(bytes[0x300], '\x03');
}

TEST_F(CliImage, Refusals) {
    const std::string bad = dir.file("bad.hex"), bin = dir.file("b.bin"), good = dir.file("g.hex");
    // The fourth argument skews the checksum. For address 1 with data 2 the sum is 01+00+01+00+02
    // = 4, so the correct byte is 0x100-4 = 0xFC, while the file carries 0xFD.
    writeFile(bad, joinLines({ihex(0, 0, {1}), ihex(0, 1, {2}, 1), ihexEnd()}));
    writeFile(bin, "\x01");
    writeFile(good, joinLines({ihex(0, 0, {1}), ihexEnd()}));
    const std::string nonHex = dir.file("nonhex.hex");
    writeFile(nonHex, joinLines({ihex(0, 0, {1}), ":010010000GEF", ihexEnd()}));
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {bad, 1, "第2行: 校验和错误, 应为0xFC, 实际为0xFD"},
        {bad, 1, "失败!!"},
        {nonHex, 1, "第2行: 含非十六进制字符'G'"},
        {dir.file("missing.s19"), 1, "无法打开文件"},
        {bin, 2, "needs @ADDR"},
        {bin + "@xyz", 2, "not a hexadecimal address"},
        {bin + "@FFFFFFFF0", 2, "not a hexadecimal address"},
        {good + "@100", 2, "only a .bin file"},
        {"--fill " + std::string("\"\"") + " " + good, 2, "请输入填充字节!!"},
        {"--fill zz " + good, 2, "填充值输入有误!!"},
        {"--bogus " + good, 2, "unknown option"},
        {"", 2, "no code file"},
        {good + " --write " + dir.file("o.txt"), 2, "unknown output format"},
        {good + " --write", 2, "needs a value"},
    };
    // Status 1 marks a file that could not be read, and 2 marks a wrong command line. In both
    // cases nothing may reach stdout.
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.args;
    }
}

// Records of one file that overlap: the later bytes are written, with a
// warning naming the first address they changed.
TEST_F(CliImage, OverlappingRecordsGiveTheLaterBytesAndAWarning) {
    const std::string hex = dir.file("overlap.hex"), bin = dir.file("out.bin");
    // The byte at 0x8 rewrites the same value 0x08, so only 0x9 and 0x2 really change. The warning
    // names 0x2 even though it comes later in the file, so the lowest changed address is reported.
    writeFile(hex, joinLines({ihex(0, 0x0000, counting(0, 16)), ihex(0, 0x0008, {0x08, 0xBB}),
                              ihex(0, 0x0002, {0xAA}), ihexEnd()}));
    const CliRun run = cli(hex + " --write " + bin);
    ASSERT_EQ(run.status, 0) << run.err;
    Bytes expected = counting(0, 16);
    expected[2] = 0xAA;
    expected[9] = 0xBB;
    EXPECT_EQ(readWholeFile(bin), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "start 0x00000000 length 0x10");
    // The whole of stderr is compared: the program name, then the file, then the warning, with
    // nothing else.
    EXPECT_EQ(run.err,
              "braxo-cli image: " + hex +
                  ": 警告: 数据记录重叠且内容不同, 首个重叠地址0x2, 以文件中靠后的记录为准\n");
}

// A code file argument that is a FIFO is refused at once, named with the
// reason; a failed write names the system's reason.
TEST_F(CliImage, OddFilesAndFailedWritesSayWhy) {
    const std::string good = dir.file("g.hex"), fifo = dir.file("fifo.hex");
    writeFile(good, joinLines({ihex(0, 0, {1}), ihexEnd()}));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With no writer, opening the FIFO for reading could block, so an immediate status 1 shows the
    // file type is checked first.
    CliRun run = cli(fifo);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(fifo + ": 无法打开文件: a FIFO, not a regular file"), std::string::npos)
        << run.err;
    // The directory none does not exist, so creating the output fails. The message ends with the
    // system's error text for that case.
    run = cli(good + " --write " + dir.file("none/out.bin"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "braxo-cli image: " + dir.file("none/out.bin") + ": No such file or directory\n");
}

// In a shared sticky directory (like /tmp) another user's link named like
// the output is not written through; a link of the user's own still is.
TEST_F(CliImage, WriteRefusesAnotherUsersLinkInASharedDirectory) {
    // Root is needed to hand the link to another user; without it the test is skipped.
    SKIP_UNLESS_ROOT();
    const std::string good = dir.file("g.hex"), mine = dir.file("mine.bin");
    const std::string shared = dir.file("shared");
    writeFile(good, joinLines({ihex(0, 0, {0x42}), ihexEnd()}));
    writeFile(mine, "precious");
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    // mkdir's mode is reduced by the umask, so chmod sets the sticky, world-writable mode
    // explicitly.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string planted = shared + "/out.bin", own = shared + "/own.bin";
    ASSERT_EQ(::symlink(mine.c_str(), planted.c_str()), 0);
    // After this the link belongs to uid 65534, the id the refusal message is expected to name.
    bx::test::giveToOtherUser(planted);
    CliRun run = cli(good + " --write " + planted);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(planted + ": a symbolic link owned by another user (uid 65534)"),
              std::string::npos)
        << run.err;
    // The link's target keeps its old content, so nothing was written through the refused link.
    EXPECT_EQ(readWholeFile(mine), "precious");

    ASSERT_EQ(::symlink(mine.c_str(), own.c_str()), 0);
    run = cli(good + " --write " + own);
    EXPECT_EQ(run.status, 0) << run.err;
    // Through the user's own link the target is overwritten with the single image byte.
    EXPECT_EQ(readWholeFile(mine), "\x42");
}

// A chip database in a data directory of its own.
const char kChips[] =
    "[\r\nSERIES:78K0S<96>\r\nSUBSERIES:<>\r\nMODULE:UPD78F9234\r\n"
    "ROOM:<1>{0|0|ff}\r\nPORTDEF:<0>\r\nBLOCKCOUNT:<8>\r\nBLOCKSIZE:<1024>\r\nNOTE:()\r\n]\r\n\r\n"
    "[\r\nSERIES:HCS12<192>\r\nSUBSERIES:<>\r\nMODULE:MC9S12DG128\r\n"
    "ROOM:<2>{0|3c000|3c00f||0|f0000|f000f}\r\nPORTDEF:<0>\r\nSECTORCOUNT:<64>\r\n"
    "SECTORSIZE:<1024>\r\nEESECTORCOUNT:<4>\r\nEESECTORSIZE:<512>\r\nNOTE:()\r\n]\r\n";

TEST_F(CliImage, ChipGivesRegionsSeriesChecksumAndBankedAddresses) {
    // The chip database is read as bxchip.cps from the directory named by BRAXO_HOME.
    writeFile(dir.file("bxchip.cps"), kChips);
    const std::string env = "BRAXO_HOME=" + dir.path();
    const std::string hex = dir.file("a.hex"), s19 = dir.file("b.s19");
    writeFile(hex,
              joinLines({ihex(0, 0x0010, {0x01, 0x02, 0x03}), ihex(0, 0x0800, {0x09}), ihexEnd()}));
    writeFile(s19, joinLines({srec('2', 0x3C8000, {0xAA}), srec('1', 0xC000, {0xBB})}));

    // Series 0x60 takes the shift-and-XOR sum; --fill cuts to the one region.
    CliRun run = cli("--chip UPD78F9234 --fill FF " + hex, env);
    ASSERT_EQ(run.status, 0) << run.err;
    // With fill on, the byte at 0x800 is cut away, and the image becomes the one 0x100-byte
    // region.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "start 0x00000000 length 0x100");
    EXPECT_EQ(run.err, "");
    // Without fill the byte at 0x800 stays in the image, with a warning
    // naming it and the chip's region.
    run = cli("--chip UPD78F9234 " + hex, env);
    ASSERT_EQ(run.status, 0) << run.err;
    // The size counts the three bytes at 0x10 plus the byte at 0x800 left outside the region.
    EXPECT_NE(run.out.find("数据大小:4(0.00kb), 校验和:0x06c8"), std::string::npos) << run.out;
    EXPECT_EQ(run.err,
              "braxo-cli image: 警告: 有数据不在芯片存储区内: 0x800-0x800 (1字节); "
              "芯片存储区: 0x0-0xFF\n");

    // HCS12: banked addresses made linear.
    run = cli("--chip MC9S12DG128 " + s19, env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find("数据")),
              "start 0x0003C000 length 0x1\nstart 0x000F0000 length 0x1\n");
    EXPECT_EQ(run.err, "");  // everything fits
    run = cli("--chip MC9S12DG128 --fill 0 " + s19, env);
    ASSERT_EQ(run.status, 0) << run.err;
    // With fill each one-byte block grows to the whole 16-byte region it lies in.
    EXPECT_EQ(run.out.substr(0, run.out.find("数据")),
              "start 0x0003C000 length 0x10\nstart 0x000F0000 length 0x10\n");

    // An unknown chip name fails with status 1, and the name appears in the error.
    run = cli("--chip NOSUCHCHIP " + hex, env);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("NOSUCHCHIP"), std::string::npos);
}

}  // namespace
}  // namespace bx::codedata::test
