// How the command line shows a job's log texts and progress.
#include "cli/job_report.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace bx::cli {
namespace {

TEST(JobReport, LogTextsLoseOrShowTheirColourPrefix) {
    struct Case {
        const char* text;
        bool terminal;
        std::string line;
    } cases[] = {
        {"@255000000下载失败!!", false, "下载失败!!"},
        {"@000255000下载成功!!", false, "下载成功!!"},
        {"@255000000下载失败!!", true, "\033[38;2;255;0;0m下载失败!!\033[0m"},
        {"@000255000下载成功!!", true, "\033[38;2;0;255;0m下载成功!!\033[0m"},
        {"开始下载...", true, "开始下载..."},
        {"@999000000x", true, "\033[38;2;255;0;0mx\033[0m"},  // each part at most 255
        {"@25500000", false, "@25500000"},                    // too short to be a prefix
        {"@abc000000x", false, "@abc000000x"},                // not a prefix: kept
        {"", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(logTextLine(c.text, c.terminal), c.line) << c.text;
}

TEST(JobReport, ProgressBarLine) {
    EXPECT_EQ(progressBarLine(0, 5000), "[..............................]   0%  0/5000 bytes");
    EXPECT_EQ(progressBarLine(2500, 5000),
              "[###############...............]  50%  2500/5000 bytes");
    EXPECT_EQ(progressBarLine(5000, 5000),
              "[##############################] 100%  5000/5000 bytes");
    EXPECT_EQ(progressBarLine(7000, 5000),
              "[##############################] 100%  5000/5000 bytes");
    EXPECT_EQ(progressBarLine(0, 0), "[##############################] 100%  0/0 bytes");
    // A 4 GiB project neither overflows nor rounds up early.
    EXPECT_NE(progressBarLine(0xFFFFFFFEull, 0xFFFFFFFFull).find("#.]  99%"), std::string::npos);
}

// Runs the messages of a job through a report writing to a memory file; the
// report's clock moves msPerMessage between messages.
std::string shown(const std::vector<std::pair<uintptr_t, intptr_t>>& messages, bool terminal,
                  bool* succeeded, uint64_t msPerMessage = kBarRedrawMs) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    {
        uint64_t now = 1000;
        JobReport report(out, terminal, [&] { return now; });
        for (auto [kind, value] : messages) {
            report.message(kind, value);
            now += msPerMessage;
        }
        *succeeded = report.succeeded();
    }
    std::fclose(out);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

intptr_t text(const char* t) {
    return reinterpret_cast<intptr_t>(t);
}

TEST(JobReport, OutcomeAndLinesOfAJob) {
    bool ok = false;
    const std::string plain = shown({{4, 5000},
                                     {12, text("开始下载...")},
                                     {5, 2048},
                                     {5, 5000},
                                     {12, text("校验...")},
                                     {12, text("校验正确!!")},
                                     {12, text("@000255000下载成功!!")},
                                     {15, 0},
                                     {14, 0}},
                                    false, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(plain, "开始下载...\n校验...\n校验正确!!\n下载成功!!\n");  // no bar off a terminal

    const std::string failed = shown({{4, 10},
                                      {12, text("@255000000校验失败!!!")},
                                      {12, text("@255000000下载失败!!")},
                                      {16, 0},
                                      {14, 0}},
                                     false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(failed, "校验失败!!!\n下载失败!!\n");

    // A job that never says 15 did not succeed, whatever else it said.
    shown({{4, 10}, {14, 0}}, false, &ok);
    EXPECT_FALSE(ok);
}

TEST(JobReport, OnATerminalTextsInterruptTheBarUntilTheDataIsOut) {
    bool ok = false;
    const std::string screen = shown({{4, 100},
                                      {12, text("开始下载...")},
                                      {5, 50},
                                      {5, 100},
                                      {12, text("校验...")},
                                      {15, 0},
                                      {14, 0}},
                                     true, &ok);
    EXPECT_TRUE(ok);
    const std::string bar0 = "\r\033[K" + progressBarLine(0, 100);
    EXPECT_EQ(screen, bar0 + "\r\033[K开始下载...\n" + bar0 + "\r\033[K" +
                          progressBarLine(50, 100) + "\r\033[K" + progressBarLine(100, 100) +
                          "\n校验...\n");

    // A job that fails midway leaves the bar where it stopped, on its own line.
    const std::string broken =
        shown({{4, 100}, {5, 30}, {12, text("数据传输错误!!!")}, {16, 0}, {14, 0}}, true, &ok);
    EXPECT_FALSE(ok);
    const std::string tail = "数据传输错误!!!\n\r\033[K" + progressBarLine(30, 100) + "\n";
    ASSERT_GE(broken.size(), tail.size());
    EXPECT_EQ(broken.substr(broken.size() - tail.size()), tail);
}

TEST(JobReport, TheBarIsRedrawnAFewTimesASecondWhateverThePieceCount) {
    // 2000 pieces a millisecond apart: two seconds of sending.
    std::vector<std::pair<uintptr_t, intptr_t>> messages = {{4, 2000}};
    for (intptr_t done = 1; done <= 2000; ++done) messages.push_back({5, done});
    messages.push_back({12, text("校验...")});
    messages.push_back({15, 0});
    messages.push_back({14, 0});
    bool ok = false;
    const std::string screen = shown(messages, true, &ok, 1);
    EXPECT_TRUE(ok);
    // Drawn at the start, every 250 ms of the two seconds and once full.
    size_t draws = 0;
    for (size_t at = screen.find("\r\033[K["); at != std::string::npos;
         at = screen.find("\r\033[K[", at + 1))
        ++draws;
    EXPECT_GE(draws, 2000 / kBarRedrawMs);
    EXPECT_LE(draws, 2000 / kBarRedrawMs + 2);
    const std::string tail = "\r\033[K" + progressBarLine(2000, 2000) + "\n校验...\n";
    ASSERT_GE(screen.size(), tail.size());
    EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail);

    // Off a terminal the pieces show nothing at all.
    EXPECT_EQ(shown(messages, false, &ok, 1), "校验...\n");
}

}  // namespace
}  // namespace bx::cli
