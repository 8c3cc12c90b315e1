// Frames on the bus, the status names and what the tool makes of answers.
#include "bustool/bus_frame.h"

#include <gtest/gtest.h>

#include "bustool/bus_answers.h"
#include "bustool/bus_status.h"

namespace bx::bus {
namespace {

TEST(CheckTable, KeepsTheProgrammersExchangedEntries) {
    const auto& t = checkTable();
    // Entries 0 and 6 are pinned on their own because they depart from the pattern the other
    // entries follow.
    EXPECT_EQ(t[0], 0xDD);
    EXPECT_EQ(t[6], 0x00);
    // The rest is the 1-Wire table.
    EXPECT_EQ(t[1], 0x5E);
    EXPECT_EQ(t[5], 0x3F);
    EXPECT_EQ(t[7], 0x83);
    EXPECT_EQ(t[255], 0x35);
}

TEST(CheckByte, IsComputedOverTheFrameWithTheSeedInPlace) {
    // crc = T[b ^ crc] over 04 03 02 AA, by hand from the table.
    const auto& t = checkTable();
    // The reference runs from 0 over the frame with 0xAA as byte 3, while the frame below holds 0
    // there.
    uint8_t crc = 0;
    for (uint8_t b : {0x04, 0x03, 0x02, 0xAA}) crc = t[uint8_t(b ^ crc)];
    const uint8_t frame[] = {0x04, 0x03, 0x02, 0x00};
    // checkByte sums as if byte 3 were 0xAA, so 0x00 and 0x77 give the same result.
    EXPECT_EQ(checkByte(frame, 4), crc);
    // Whatever byte 3 holds does not count.
    const uint8_t other[] = {0x04, 0x03, 0x02, 0x77};
    EXPECT_EQ(checkByte(other, 4), crc);
}

struct FrameCase {
    const char* name;
    uint8_t address, command;
    Bytes payload;
    Bytes expected;  // byte 3 (check) compared separately when 0
};

TEST(BuildBusFrame, Examples) {
    // As the expectations show, a frame is total length, address, command, check byte, then
    // payload. For example, "set address 7" gives 05 FF 0A D9 07, and setIdPayload puts the count,
    // then the value in little-endian order, then the bytes.
    const FrameCase cases[] = {
        {"set address 7", 255, kCmdSetAddress, {7}, {0x05, 0xFF, 0x0A, 0xD9, 0x07}},
        {"start programming at 3", 3, kCmdStartProgramming, {}, {0x04, 0x03, 0x02, 0x00}},
        {"clear ID",
         9,
         kCmdSetId,
         clearIdPayload(),
         {0x0C, 0x09, 0x09, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"set ID",
         1,
         kCmdSetId,
         setIdPayload(3, 0x12345678, {0x0A, 0x0B, 0x0C}),
         {0x0F, 0x01, 0x09, 0x00, 3, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0x0A, 0x0B, 0x0C}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bytes> frame =
            buildBusFrame(c.address, c.command, c.payload.data(), c.payload.size());
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->size(), c.expected.size());
        // The expected frame with 0xAA at byte 3, summed by checkByte, gives the check byte the
        // builder must have written.
        Bytes seeded = c.expected;
        seeded[3] = 0xAA;
        // Cases with a nonzero byte 3 also pin it to that literal; cases with 0 rely only on the
        // computed check.
        if (c.expected[3]) {
            EXPECT_EQ((*frame)[3], c.expected[3]);
        }
        EXPECT_EQ((*frame)[3], checkByte(seeded.data(), seeded.size()));
        Bytes got = *frame;
        // Byte 3 is zeroed where the case leaves it open, so the rest can be compared as a whole.
        got[3] = c.expected[3] ? got[3] : 0;
        EXPECT_EQ(got, c.expected);
    }
}

TEST(BuildBusFrame, RefusesFramesThatDoNotFitTheLengthByte) {
    // 251 payload bytes plus the 4-byte header make 255, the most the length byte holds; 252 would
    // need 256.
    const Bytes fits(251, 0x11), tooLong(252, 0x11);
    const std::optional<Bytes> frame = buildBusFrame(1, 8, fits.data(), fits.size());
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)[0], 255);
    EXPECT_FALSE(buildBusFrame(1, 8, tooLong.data(), tooLong.size()));
}

TEST(HexText, UpperCasePairsEachFollowedByABlank) {
    const uint8_t b[] = {0x05, 0xFF, 0x0a};
    // Each byte becomes two upper-case digits and a blank, so zero bytes give an empty string.
    EXPECT_EQ(hexText(b, 3), "05 FF 0A ");
    EXPECT_EQ(hexText(b, 0), "");
    // Digits may be in either case; empty text or any non-hex character fails.
    EXPECT_TRUE(isHexText("0a0B0c"));
    EXPECT_FALSE(isHexText(""));
    EXPECT_FALSE(isHexText("0g"));
    EXPECT_EQ(hexTextBytes("0A0b0C"), (Bytes{0x0A, 0x0B, 0x0C}));
}

TEST(StatusName, TableAndEverythingAbove) {
    const struct {
        uint8_t code;
        const char* name;
        uint32_t colour;
    } cases[] = {
        {0, "STATS_NULL", kRed},
        {7, "ENRER_PROG_FAIL", kRed},
        {12, "PROGRAM_OK", kBlue},
        {15, "PRGRAM_OPTOK", kBlue},
        {25, "READ_INFO_OK", kRed},
        {26, "DATAFLASH_ERASE_FAIL", kRed},
        {30, "DATAFLASH_ERASE_FAIL", kRed},
        {255, "DATAFLASH_ERASE_FAIL", kRed},
    };
    // Codes from 26 upward all give the same name and colour, as 26, 30 and 255 show.
    for (const auto& c : cases) {
        EXPECT_EQ(statusName(c.code), c.name) << int(c.code);
        EXPECT_EQ(statusColour(c.code), c.colour) << int(c.code);
    }
}

struct AnswerCase {
    const char* name;
    uint8_t command;
    Bytes answer;
    bool following;
    uint8_t counter;
    bool positive;
    std::vector<std::string> lines;
};

TEST(InterpretAnswer, Texts) {
    // Answers are read as length, address, command, status, then data. For example, checksum bytes
    // 34 12 read little-endian as 0x1234, printed with at least four lower-case digits (0x000f).
    // While following with counter 9, a counter byte of 9 gives only the percent; 10 adds the end
    // line and the name of the status in byte 6.
    const AnswerCase cases[] = {
        {"checksum",
         kCmdCodeSum,
         {8, 1, 11, 0, 0x34, 0x12, 0, 0},
         false,
         0,
         true,
         {"读取校验和为:0x1234"}},
        {"checksum above 0xFFFF",
         kCmdTargetSum,
         {8, 1, 12, 0, 0x78, 0x56, 0x34, 0x12},
         false,
         0,
         true,
         {"读取校验和为:0x12345678"}},
        {"small checksum",
         kCmdCodeSum,
         {8, 1, 11, 0, 0x0F, 0, 0, 0},
         false,
         0,
         true,
         {"读取校验和为:0x000f"}},
        {"checksum answer too short",
         kCmdCodeSum,
         {6, 1, 11, 0, 0x34, 0x12},
         false,
         0,
         false,
         {"读取失败!!"}},
        {"start", kCmdStartProgramming, {8, 3, 2, 0, 0, 0, 0, 9}, false, 0, true, {"开始编程..."}},
        {"start refused",
         kCmdStartProgramming,
         {8, 3, 0x82, 0, 0, 0, 0, 9},
         false,
         0,
         false,
         {"开始编程失败..."}},
        {"status, same counter",
         kCmdReadStatus,
         {8, 3, 3, 0, 1, 40, 2, 9},
         true,
         9,
         true,
         {"完成40%"}},
        {"status, counter moved",
         kCmdReadStatus,
         {8, 3, 3, 0, 0, 100, 12, 10},
         true,
         9,
         true,
         {"完成100%", "编程结束!!", "PROGRAM_OK"}},
        {"status, failed run",
         kCmdReadStatus,
         {8, 3, 3, 0, 0, 100, 30, 10},
         true,
         9,
         true,
         {"完成100%", "编程结束!!", "DATAFLASH_ERASE_FAIL"}},
        {"status, wrong command while following",
         kCmdReadStatus,
         {8, 3, 4, 0, 0, 0, 0, 0},
         true,
         9,
         false,
         {"读取状态失败!!"}},
        {"status, short answer while following",
         kCmdReadStatus,
         {8, 3, 3},
         true,
         9,
         false,
         {"读取状态失败!!"}},
        {"last status",
         kCmdReadStatus,
         {8, 3, 3, 0, 0, 100, 12, 10},
         false,
         0,
         true,
         {"最后状态为:00 64 0C 0A "}},
        {"model",
         kCmdReadConfig,
         {8, 3, 4, 0, 'A', 'B', 0, 'x'},
         false,
         0,
         true,
         {"配置芯片型号:AB"}},
        {"model without its zero, bounded by the length byte",
         kCmdReadConfig,
         {6, 3, 4, 0, 'A', 'B', 'C', 'D'},
         false,
         0,
         true,
         {"配置芯片型号:AB"}},
        {"length byte beyond what came",
         kCmdReadConfig,
         {200, 3, 4, 0, 'A', 'B'},
         false,
         0,
         true,
         {"配置芯片型号:AB"}},
        {"GBK model",
         kCmdReadConfig,
         {8, 3, 4, 0, 0xD0, 0xBE, 0xC6, 0xAC},
         false,
         0,
         true,
         {"配置芯片型号:芯片"}},
        {"file name",
         kCmdReadFileName,
         {10, 3, 5, 0, 0, 'a', '.', 'h', 0},
         false,
         0,
         true,
         {"代码文件名:a.h"}},
        {"file name wrong command",
         kCmdReadFileName,
         {10, 3, 6, 0, 0, 'a'},
         false,
         0,
         false,
         {"读取失败!!"}},
        {"update ID", kCmdUpdateId, {4, 3, 8, 0}, false, 0, true, {"更新成功!!"}},
        {"update ID refused", kCmdUpdateId, {4, 3, 0xFF, 0}, false, 0, false, {"更新失败!!"}},
        {"set ID", kCmdSetId, {4, 3, 9, 0}, false, 0, true, {"成功!!"}},
        {"set ID refused", kCmdSetId, {4, 3, 0xFF, 0}, false, 0, false, {"失败!!"}},
        {"set address",
         kCmdSetAddress,
         {8, 7, 10, 0, 7, 0, 0, 0},
         false,
         0,
         true,
         {"设置地址成功!!"}},
        {"set address, two bytes", kCmdSetAddress, {8, 7}, false, 0, false, {"设置地址失败!!"}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading stops at a zero, at the length byte or at the received bytes, whichever comes
        // first. For example, length 6 keeps only "AB" of ABCD.
        const AnswerOutcome out =
            interpretAnswer(c.command, c.answer.data(), c.answer.size(), c.following, c.counter);
        EXPECT_EQ(out.positive, c.positive);
        std::vector<std::string> lines;
        for (const AnswerLine& l : out.lines) lines.push_back(l.text);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(InterpretAnswer, FollowUpAndColours) {
    const Bytes start = {8, 3, 2, 0, 0, 0, 0, 9};
    // A positive start answer begins following and takes its counter, 9, from byte 7.
    AnswerOutcome out = interpretAnswer(kCmdStartProgramming, start.data(), 8, false, 0);
    EXPECT_TRUE(out.startFollow);
    EXPECT_EQ(out.counter, 9);
    // The start line carries no colour.
    EXPECT_FALSE(out.lines[0].colour);

    const Bytes running = {8, 3, 3, 0, 1, 40, 2, 9};
    out = interpretAnswer(kCmdReadStatus, running.data(), 8, true, 9);
    EXPECT_FALSE(out.stopFollow);
    EXPECT_EQ(out.percent, 40);

    // The counter 10 differs from the followed 9, so following stops and status 15 is reported in
    // blue.
    const Bytes ended = {8, 3, 3, 0, 0, 100, 15, 10};
    out = interpretAnswer(kCmdReadStatus, ended.data(), 8, true, 9);
    EXPECT_TRUE(out.stopFollow);
    EXPECT_EQ(out.status, 15);
    EXPECT_EQ(out.lines.back().colour, kBlue);

    // An unexpected command byte while following stops it with a red line.
    const Bytes wrong = {8, 3, 0x83, 0, 0, 0, 0, 0};
    out = interpretAnswer(kCmdReadStatus, wrong.data(), 8, true, 9);
    EXPECT_TRUE(out.stopFollow);
    EXPECT_EQ(out.lines.back().colour, kRed);

    const Bytes sum = {8, 3, 11, 0, 1, 0, 0, 0};
    EXPECT_EQ(interpretAnswer(kCmdCodeSum, sum.data(), 8, false, 0).lines[0].colour, kGreen);

    // A model answer keeps the model text and asks for the file name to be read next.
    const Bytes model = {8, 3, 4, 0, 'A', 0, 0, 0};
    out = interpretAnswer(kCmdReadConfig, model.data(), 8, false, 0);
    EXPECT_TRUE(out.readFileNameNext);
    EXPECT_EQ(out.model, "A");
}

}  // namespace
}  // namespace bx::bus
