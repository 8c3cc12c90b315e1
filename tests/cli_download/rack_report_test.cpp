// What braxo-cli download shows while it loads several programmers: their
// texts as lines named by programmer, on a terminal one progress line each
// redrawn in place, and the summary with verdicts, times and serials.
#include "cli/rack_report.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "link/job_messages.h"

namespace bx::cli {
namespace {

// The message value of kind 12 is a text pointer carried in the intptr_t, so the report reads the
// string while `message` runs.
intptr_t text(const char* t) {
    return reinterpret_cast<intptr_t>(t);
}

// Gathers everything the report writes into memory, so a test can compare the exact bytes, cursor
// controls included.
struct Screen {
    char* buffer = nullptr;
    size_t size = 0;
    // `buffer` and `size` are declared above `file`, so they exist before `open_memstream` is
    // given their addresses.
    FILE* file = open_memstream(&buffer, &size);
    // Closing comes before `free`, because the stream may still move or write the buffer until it
    // is closed.
    ~Screen() {
        std::fclose(file);
        free(buffer);
    }
    std::string text() {
        // The buffer and size only reflect what was written once the stream is flushed, so
        // `text()` can be called midway and again later.
        std::fflush(file);
        return std::string(buffer, size);
    }
};

const std::vector<std::string> kIds = {"53494D000000000000000001", "53494D000000000000000002"};

TEST(RackReport, PlainLinesNameTheirProgrammerAndTheSummaryNamesFailures) {
    Screen err, out;
    uint64_t now = 5000;
    // Off a terminal, with no screen size, and with a clock read from `now`, so each programmer's
    // time is the clock at its kind-14 message minus the clock when it started.
    RackReport report(err.file, false, kIds, {}, [&] { return now; });
    report.started(0);
    report.started(1);
    report.message(0, 4, 1000);
    report.message(0, 12, text("开始下载..."));
    report.message(1, 12, text("编程器无响应!!!"));
    report.message(0, 5, 500);  // progress: nothing to show off a terminal
    report.message(1, 12, text("@255000000下载失败!!"));
    // Kind 16 closes programmer 2 without a success; only a kind 15 would count as verified.
    report.message(1, 16, 0);
    now += 250;
    // Programmer 2 ends 250 ms after both started at 5000, hence its 0.25 s below. Programmer 1
    // ends at 6250, hence 1.25 s.
    report.message(1, 14, 0);
    report.render();
    // Programmer 1 has not sent kind 14 yet, so the report is not finished.
    EXPECT_FALSE(report.allEnded());
    report.message(0, 12, text("@000255000下载成功!!"));
    report.message(0, 15, 0);
    now += 1000;
    report.message(0, 14, 0);
    EXPECT_FALSE(report.waitAndRender());  // all ended: returns at once
    // Colour prefixes are dropped off a terminal, and progress (kind 5) leaves no line.
    EXPECT_EQ(err.text(),
              "53494D000000000000000001: 开始下载...\n"
              "53494D000000000000000002: 编程器无响应!!!\n"
              "53494D000000000000000002: 下载失败!!\n"
              "53494D000000000000000001: 下载成功!!\n");
    EXPECT_FALSE(report.allVerified());
    // In these cases the cause in parentheses is the failure text before the closing 下载失败!!, or
    // that closing text when it is the only one.
    EXPECT_EQ(report.notVerified(),
              "1 of 2 programmers did not verify the project: 2 53494D000000000000000002 "
              "(编程器无响应!!!)");

    report.summary(out.file);
    EXPECT_EQ(out.text(),
              "1 53494D000000000000000001 verified 1.25 s\n"
              "2 53494D000000000000000002 not verified (编程器无响应!!!) 0.25 s\n"
              "1 of 2 programmers verified the project\n");
}

TEST(RackReport, CausesAndSerialsInTheSummary) {
    Screen err, out;
    uint64_t now = 0;
    // Three programmers and a clock that never moves, so every time is 0.00 s.
    RackReport report(err.file, false, {"A1", "A2", "A3"}, {}, [&] { return now; });
    SerialRange r1, r2, r3;
    // Byte 1 is the low byte of a two-byte serial: r1 spans 0x0001..0x0064, r2 0x0065..0x00C8, r3
    // 0x00C9..0x012C.
    r1.first[1] = 0x01, r1.last[1] = 0x64;
    r2.first[1] = 0x65, r2.last[1] = 0xC8;
    r3.first[1] = 0xC9, r3.last[0] = 0x01, r3.last[1] = 0x2C;
    // The 2 is the serial length in bytes, which is why each serial prints as four hex digits.
    report.setSerials({r1, r2, r3}, 2);
    for (size_t k = 0; k < 3; ++k) report.started(k);
    // A verdict that is not 199, a job that says only its failure text, and
    // a programmer that never got its job.
    for (const char* t : {"校验...", "@255000000校验失败!!!", "@255000000下载失败!!"})
        report.message(0, 12, text(t));
    report.message(0, 16, 0);
    report.message(0, 14, 0);
    report.message(1, 12, text("@255000000下载失败!!"));
    report.message(1, 16, 0);
    report.message(1, 14, 0);
    // A programmer that never got its job takes this text as its cause.
    report.failedBeforeJob(2, "the download job could not be started");
    report.summary(out.file);
    EXPECT_EQ(out.text(),
              "1 A1 not verified (校验失败!!!) 0.00 s, serials 0001 to 0064\n"
              "2 A2 not verified (下载失败!!) 0.00 s, serials 0065 to 00C8\n"
              "3 A3 not verified (the download job could not be started) 0.00 s, serials 00C9 "
              "to 012C\n"
              "0 of 3 programmers verified the project\n");
    EXPECT_EQ(report.notVerified(),
              "3 of 3 programmers did not verify the project: 1 A1 (校验失败!!!), 2 A2 "
              "(下载失败!!), 3 A3 (the download job could not be started)");
}

TEST(RackReport, OnATerminalProgressLinesAreRedrawnInPlaceBelowTheTexts) {
    Screen err;
    // A terminal 62 columns wide leaves 61 for a line, and 24 rows are enough for both progress
    // lines below the texts.
    RackReport report(err.file, true, kIds, {62, 24}, [] { return uint64_t(0); });
    report.message(0, 4, 1000);
    report.message(1, 4, 1000);
    report.message(0, 12, text("开始下载..."));
    // The first render writes the new text line and then one progress line per programmer, each
    // after an erase-line code.
    report.render();
    report.message(0, 5, 500);
    report.message(1, 5, 1000);
    report.message(1, 12, text("@000255000下载成功!!"));
    // The second render goes back to column 0 and up two rows over the old progress lines, writes
    // the new text in its colour, and redraws both bars below it.
    report.render();
    // 61 columns at most: the state text is cut on a character boundary.
    const std::string line0 = "1 53494D000000000000000001 [....................]   0% 开始下";
    const std::string line0Half = "1 53494D000000000000000001 [##########..........]  50% 开始下";
    const std::string line1 = "2 53494D000000000000000002 [....................]   0% ";
    const std::string line1Done = "2 53494D000000000000000002 [####################] 100% 下载成";
    EXPECT_EQ(err.text(),
              "\033[K53494D000000000000000001: 开始下载...\n"
              "\033[K" +
                  line0 + "\n\033[K" + line1 +
                  "\n"
                  "\r\033[2A"
                  "\033[K53494D000000000000000002: \033[38;2;0;255;0m下载成功!!\033[0m\n"
                  "\033[K" +
                  line0Half + "\n\033[K" + line1Done + "\n");
    // Chinese characters count two columns each: 3 of them and 下载成 take the line to exactly 61.
    EXPECT_EQ(displayWidth(line1Done), 61u);
}

TEST(RackReport, MoreProgrammersThanTheScreenHasRowsGetTextLinesOnly) {
    Screen err;
    // Two rows cannot hold the progress lines, so only text lines are written, without erase
    // codes.
    RackReport report(err.file, true, kIds, {80, 2}, [] { return uint64_t(0); });
    report.message(0, 4, 1000);
    report.message(0, 12, text("@000255000下载成功!!"));
    report.render();
    // A render with nothing new writes nothing more.
    report.render();
    EXPECT_EQ(err.text(), "53494D000000000000000001: \033[38;2;0;255;0m下载成功!!\033[0m\n");
}

TEST(RackReport, DisplayWidthOfMixedText) {
    EXPECT_EQ(displayWidth("abc"), 3u);
    EXPECT_EQ(displayWidth("下载成功!!"), 10u);
    // Cuts fall between whole characters: 下载 takes 4 of the 5 columns, and 成 would need 6.
    EXPECT_EQ(fitToWidth("下载成功!!", 5), "下载");
    EXPECT_EQ(fitToWidth("ab下载", 3), "ab");
    EXPECT_EQ(fitToWidth("abc", 10), "abc");
    // Two bytes of a three-byte UTF-8 sequence count as one column each.
    EXPECT_EQ(displayWidth(std::string("\xE4\xB8", 2)), 2u);  // a cut sequence: one per byte
}

}  // namespace
}  // namespace bx::cli
