/*
 * Test helpers around the main window: paths into the shipped sample data, the rich-text log
 * turned into plain comparable lines, and an in-order subsequence check. DownloadRig copies the
 * sample bx.ini and bxchip.cps into its own data directory and registers a project sink on the
 * simulator before anything connects. It can then attach, open and connect one programmer. Its
 * methods drive the window's dialogs and toolbar, and the projects the simulator reports as opened
 * are kept under a mutex and read back through accepted() and acceptedContents().
 */
#include "download_rig.h"

#include <cstdio>

#include "app/main_window_ids.h"
#include "chipdb/config/config_dialog.h"
#include "platform/atomic_file.h"

namespace bx::app::test {

std::string sampleFile(const std::string& name) {
    return std::string(SAMPLE_DATA_DIR) + "/" + name;
}

std::vector<std::string> logLines(const ui::HeadlessDialog& dialog) {
    std::vector<std::string> out;
    for (const ui::RichRun& run : dialog.richRuns(kLogEdit)) {
        // Uncoloured lines share a run; a coloured line is a run of its own.
        size_t from = 0;
        // The `<=` lets the text after the last CRLF be read; a run ending in CRLF yields one
        // empty piece, which is skipped below.
        while (from <= run.text.size()) {
            size_t end = run.text.find("\r\n", from);
            if (end == std::string::npos) end = run.text.size();
            std::string text = run.text.substr(from, end - from);
            from = end + 2;
            if (text.empty()) continue;
            // "[hh:mm:ss] " before every line.
            if (text.size() > 11 && text[0] == '[' && text[9] == ']') text.erase(0, 11);
            if (run.colour) {
                // A coloured line loses its trailing space and gets red, green and blue as three
                // digits each, taken from the low, middle and high bytes; 0x0000FF gives
                // "@255000000".
                if (text.back() == ' ') text.pop_back();
                const uint32_t c = *run.colour;  // 0xBBGGRR
                char prefix[16];
                std::snprintf(prefix, sizeof prefix, "@%03u%03u%03u", c & 0xFF, (c >> 8) & 0xFF,
                              (c >> 16) & 0xFF);
                text = prefix + text;
            }
            out.push_back(text);
        }
    }
    return out;
}

// Greedy match: each wanted line takes the first later line equal to it, so a repeated wanted line
// needs its own log line, and an empty wanted list is always true.
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& line : lines)
        if (at < wanted.size() && line == wanted[at]) ++at;
    return at == wanted.size();
}

DownloadRig::DownloadRig(bool connect) {
    for (const char* name : {"bx.ini", "bxchip.cps"}) {
        std::string bytes;
        EXPECT_EQ(readFile(sampleFile(name), bytes), FileOk) << name;
        EXPECT_EQ(writeFileAtomic(data.file(name), bytes), FileOk) << name;
    }
    // Only the last opened project is kept; the lock pairs with the one in accepted().
    simulator.setProjectSink([this](const std::string&, const std::vector<uint8_t>& opened) {
        std::lock_guard lock(mutex_);
        accepted_ = opened;
    });
    if (!connect) return;
    attach(programmers(1));
    open();
    pressConnect();
    // Takes the connection messages off the log, so the next newLog call returns only what
    // follows.
    newLog();
}

void DownloadRig::chooseModel(const std::string& model) {
    backend.onModal(chipdb::kConfigDialog, [&](ui::HeadlessDialog& c) {
        ASSERT_TRUE(c.selectTree(chipdb::kChipTree, c.findTreeItem(chipdb::kChipTree, model)));
        ASSERT_TRUE(c.click(ui::IdOk));
    });
    ASSERT_TRUE(dialog().clickTool(kCmdChipConfig));
    // Clears the handler so a later opening of the config dialog is not run through this lambda,
    // whose reference captures end with this call.
    backend.onModal(chipdb::kConfigDialog, {});
    ASSERT_EQ(dialog().text(kModelStatic), model);
}

void DownloadRig::addFile(const std::string& path) {
    backend.queueFileAnswer(path);
    ASSERT_TRUE(dialog().click(kAddFileButton));
}

void DownloadRig::download() {
    ASSERT_TRUE(dialog().clickTool(kCmdDownload));
    // Fails the test when the window is still busy once the bound passes.
    ASSERT_TRUE(loop.runUntil([&] { return !window().busy; }, 60000));
}

std::optional<std::vector<uint8_t>> DownloadRig::accepted() {
    std::lock_guard lock(mutex_);
    return accepted_;
}

codedata::ProjectContents DownloadRig::acceptedContents() {
    codedata::ProjectContents c;
    const std::optional<std::vector<uint8_t>> opened = accepted();
    // Without a project, or when it does not parse, the failure is recorded and default contents
    // are returned.
    EXPECT_TRUE(opened);
    if (opened) {
        EXPECT_EQ(codedata::parseProject(opened->data(), opened->size(), &c), codedata::ProjectOk);
    }
    return c;
}

}  // namespace bx::app::test
