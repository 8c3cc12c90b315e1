/*
 * Tests the message log against a headless dialog and a temporary directory, and checks its
 * colour-prefix splitter on its own. A fixture builds a dialog with one read-only rich-edit
 * control and gives the log a clock lambda that reads the fixture's `now`, so tests can move the
 * time between calls. Each test then drives the log through `openLog`, `logLine`, `appendRaw`,
 * `appendTitledBlock` or `setMirror`. It compares the control's text and coloured runs with the
 * exact bytes of the log file. The order of calls matters: lines logged before `openLog` reach
 * only the control.
 */
#include "app/message_log.h"

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "temp_dir.h"
#include "ui/headless/headless_backend.h"

namespace bx::app {
namespace {

// Colours pack red into the low byte, green into bits 8 to 15 and blue into bits 16 to 23.
constexpr uint32_t kGreen = 255 << 8;
constexpr uint32_t kRed = 255;

// The prefix is "@" plus nine characters read as three triples (red, green, blue). In each triple
// the digits are kept and everything else is dropped, so "1x2" gives 12, "003" gives 3 and "a04"
// gives 4. Components are not clamped: "999" puts 999 into each slot. A short prefix still
// consumes what is there. Because characters are counted, not bytes, "名字1" is the first triple of
// the last case and "8后" is left over.
TEST(ColourPrefix, SplitsTheTenCharacters) {
    struct Case {
        const char* in;
        const char* text;
        LogColour colour;
    } cases[] = {
        {"plain", "plain", std::nullopt},
        {"@255000000失败", "失败", kRed},
        {"@000255000操作成功!!", "操作成功!!", kGreen},
        {"@000000255x", "x", 255u << 16},
        {"@1x2003a04rest", "rest", 12 | 3 << 8 | 4u << 16},  // non-digits skipped per triple
        {"@abcdefghiText", "Text", 0u},
        {"@999999999", "", 999 + 999 * 256 + 999 * 65536u},
        {"@12", "", 12u},  // short prefix: removed up to the end
        {"@", "", 0u},
        {"@名字12345678后", "8后", 1 | 234 << 8 | 567u << 16},  // characters, not bytes
    };
    for (const Case& c : cases) {
        const LogText t = splitColourPrefix(c.in);
        EXPECT_EQ(t.text, c.text) << c.in;
        EXPECT_EQ(t.colour, c.colour) << c.in;
    }
}

struct LogFixture : ::testing::Test {
    // Building the dialog here in the body runs after the member initialisers, so `log` was first
    // built with a null dialog and is rebuilt in SetUp.
    LogFixture() {
        tmpl.id = 130;
        // A single multiline, read-only rich edit under kLogControl is the only control the log
        // writes to.
        tmpl.controls = {{kLogControl, ui::ControlKind::RichEdit, "", 0, 0, 100, 100,
                          ui::StyleMultiline | ui::StyleReadOnly}};
        dialogOwner = backend.createDialog(tmpl, nullptr);
        // The unique_ptr keeps ownership; the raw pointer reaches the headless-only calls such as
        // `text`, `richRuns` and `richMenu`.
        dialog = static_cast<ui::HeadlessDialog*>(dialogOwner.get());
        dialog->setVisible(true);
    }
    std::string fileText() const {
        std::string out;
        readFile(dir.file("braxo.log"), out);
        return out;
    }

    test::TempDir dir;
    ui::HeadlessBackend backend;
    ui::DialogTemplate tmpl;
    std::unique_ptr<ui::Dialog> dialogOwner;
    ui::HeadlessDialog* dialog = nullptr;
    LocalTime now{2024, 3, 5, 8, 7, 6};
    // The lambda reads `now` through `this` on every call, so changing `now.second` changes the
    // next stamp.
    MessageLog log{nullptr, [this] { return now; }};

    void SetUp() override {
        // This replaces the null-dialog log with one bound to the real dialog, using the same
        // clock.
        log = MessageLog(dialog, [this] { return now; });
    }
};

// Besides the exact bytes, this checks three things. `openLog` replaces whatever the control held
// with the banner line. The file keeps its earlier contents and gets the banner after a blank
// line, with the build date and time added. Each later line starts with "\r\n" instead of ending
// with one.
TEST_F(LogFixture, OpenLogBannerAndExactFileBytes) {
    writeFileAtomic(dir.file("braxo.log"), "earlier run");
    dialog->appendRich(kLogControl, "before", std::nullopt, false);
    log.openLog("V2.0.0.1", dir.file("braxo.log"), "Aug 10 2015", "23:02:49");
    EXPECT_EQ(dialog->text(kLogControl), "[2024/03/05 08:07:06] BRAXO Sofware V2.0.0.1\r\n");

    now.second = 9;
    // The coloured line keeps a trailing blank after its text in both the control and the file.
    log.logLine("@000255000操作成功!!");
    log.logLine("普通");
    EXPECT_EQ(dialog->text(kLogControl),
              "[2024/03/05 08:07:06] BRAXO Sofware V2.0.0.1\r\n"
              "\r\n[08:07:09] 操作成功!! "
              "\r\n[08:07:09] 普通");
    EXPECT_EQ(fileText(),
              "earlier run"
              "\r\n\r\n[2024/03/05 08:07:06] BRAXO Sofware V2.0.0.1   Build: Aug 10 2015 23:02:49"
              "\r\n[08:07:09] 操作成功!! "
              "\r\n[08:07:09] 普通");

    // The coloured line is one bold green run including the time stamp and blank.
    const auto& runs = dialog->richRuns(kLogControl);
    // Three runs: the banner, the bold green line, and the plain line with no colour and no bold.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].text, "\r\n[08:07:09] 操作成功!! ");
    EXPECT_EQ(runs[1].colour, kGreen);
    EXPECT_TRUE(runs[1].bold);
    EXPECT_FALSE(runs[2].colour);
    EXPECT_FALSE(runs[2].bold);
}

// With no file opened, the first line carries no leading "\r\n", `filePath` stays empty and
// `appendFile` creates nothing.
TEST_F(LogFixture, LinesBeforeOpenLogReachOnlyTheControl) {
    log.logLine("first");
    log.logLine("second");
    EXPECT_EQ(dialog->text(kLogControl), "[08:07:06] first\r\n[08:07:06] second");
    EXPECT_EQ(log.filePath(), "");
    log.appendFile("nothing");
    EXPECT_FALSE(std::filesystem::exists(dir.file("braxo.log")));
}

// A titled block is a blank line, a stamped "title:" header and a blank, all in the sender's
// colour, followed by the body as its own run. The peer body and the next plain line end up in one
// run, which gives five runs in total.
TEST_F(LogFixture, TitledBlockAndTheLineAfterIt) {
    log.openLog("V2.0.0.1", dir.file("braxo.log"), "D", "T");
    log.appendTitledBlock("服务器", "你好", true);
    log.appendTitledBlock("客户端", "收到", false);
    log.logLine("next");
    const auto& runs = dialog->richRuns(kLogControl);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[1].text, "\r\n\r\n[08:07:06] 服务器:\r\n ");
    EXPECT_EQ(runs[1].colour, kOwnBlockColour);
    EXPECT_EQ(runs[2].text, "你好");
    EXPECT_EQ(runs[3].colour, kPeerBlockColour);
    EXPECT_EQ(runs[4].text, "收到\r\n[08:07:06] next");
    EXPECT_EQ(fileText(),
              "\r\n\r\n[2024/03/05 08:07:06] BRAXO Sofware V2.0.0.1   Build: D T"
              "\r\n\r\n[08:07:06] 服务器:\r\n 你好"
              "\r\n\r\n[08:07:06] 客户端:\r\n 收到"
              "\r\n[08:07:06] next");
}

// The mirror gets the bare text and the parsed colour with no stamp. A titled block reaches it as
// "title: body". An empty function given to `setMirror` stops further calls, so "unseen" never
// arrives.
TEST_F(LogFixture, TheMirrorGetsEveryLineWithoutStampOrPrefix) {
    std::vector<std::pair<std::string, LogColour>> seen;
    log.setMirror([&](std::string_view text, LogColour colour) {
        seen.emplace_back(std::string(text), colour);
    });
    log.logLine("plain");
    log.logLine("@255000000失败!!");
    log.appendTitledBlock("服务器(10.0.0.1)", "你好", false);
    log.setMirror({});
    log.logLine("unseen");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "plain");
    EXPECT_FALSE(seen[0].second);
    EXPECT_EQ(seen[1].first, "失败!!");
    EXPECT_EQ(seen[1].second, LogColour(255));
    EXPECT_EQ(seen[2].first, "服务器(10.0.0.1): 你好");
}

// Clearing through the control's menu resets only the display: the next line starts without
// "\r\n", while the file keeps its separator.
TEST_F(LogFixture, ClearingFromTheMenuEmptiesTheControlOnly) {
    log.openLog("V2.0.0.1", dir.file("braxo.log"), "D", "T");
    log.logLine("one");
    ASSERT_TRUE(dialog->richMenu(kLogControl, ui::RichMenuClear));
    EXPECT_EQ(dialog->text(kLogControl), "");
    log.logLine("two");
    EXPECT_EQ(dialog->text(kLogControl), "[08:07:06] two");  // no empty first line
    // The file still has its lines apart.
    EXPECT_TRUE(fileText().ends_with("\r\n[08:07:06] one\r\n[08:07:06] two"));
}

TEST_F(LogFixture, ControlKeepsTheLastLinesFileKeepsAll) {
    log.openLog("V2.0.0.1", dir.file("braxo.log"), "D", "T");
    // A line count is the number of "\r\n" separators plus one.
    const auto lineCount = [](const std::string& text) {
        size_t n = 1;
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
            ++n;
        return n;
    };
    // The control shows the newest whole lines of what the file holds.
    const auto expectTailOfFile = [&](const std::string& shown) {
        const std::string file = fileText();
        // This bound keeps the substr below in range and shows that the file holds more than the
        // control.
        ASSERT_GT(file.size(), shown.size() + 2);
        EXPECT_TRUE(file.ends_with(shown));
        // The control's text must begin right after a separator in the file, so trimming drops
        // whole lines only.
        EXPECT_EQ(file.substr(file.size() - shown.size() - 2, 2), "\r\n");
    };

    // Many lines in few calls keep the test quick.
    std::string block;
    for (int i = 0; i < 10000; ++i) block += "\r\nbulk" + std::to_string(i);
    // Two blocks of 10,000 lines plus five more go past kLogMaxLines. The shown count must then
    // fall between kLogMaxLines - kLogTrimBatch and kLogMaxLines, and the banner is trimmed away.
    log.appendRaw(block, std::nullopt);
    log.appendRaw(block, std::nullopt);
    for (int i = 0; i < 5; ++i) log.logLine("line" + std::to_string(i));
    std::string shown = dialog->text(kLogControl);
    EXPECT_LE(lineCount(shown), size_t(kLogMaxLines));
    EXPECT_GE(lineCount(shown), size_t(kLogMaxLines - kLogTrimBatch));
    EXPECT_EQ(shown.find("BRAXO"), std::string::npos);  // the banner is gone
    expectTailOfFile(shown);

    // Single lines past the limit.
    for (int i = 0; i < kLogTrimBatch; ++i) log.logLine("more" + std::to_string(i));
    shown = dialog->text(kLogControl);
    EXPECT_LE(lineCount(shown), size_t(kLogMaxLines));
    // After kLogTrimBatch more single lines, the newest line is still the last one shown. The file
    // still holds the banner and the first bulk line.
    EXPECT_TRUE(shown.ends_with("[08:07:06] more" + std::to_string(kLogTrimBatch - 1)));
    expectTailOfFile(shown);
    EXPECT_NE(fileText().find("BRAXO Sofware"), std::string::npos);
    EXPECT_NE(fileText().find("\r\nbulk0\r\n"), std::string::npos);
}

TEST_F(LogFixture, UnwritableFileIsSkippedSilently) {
    // The parent directories do not exist, so the file cannot be written. `openLog` still returns
    // normally and lines keep reaching the control.
    log.openLog("V2.0.0.1", dir.file("no/such/dir/braxo.log"), "D", "T");
    log.logLine("still shown");
    EXPECT_TRUE(dialog->text(kLogControl).ends_with("[08:07:06] still shown"));
}

}  // namespace
}  // namespace bx::app
