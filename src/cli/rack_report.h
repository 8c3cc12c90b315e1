// What `braxo-cli download` shows while it loads several programmers at
// once. Each programmer's job reports from its own worker thread: progress
// only stores a number (no lock, no wake-up), texts and the outcome are
// queued under a lock. The main thread renders a few times a second: the
// texts as lines "ID: text" on stderr and, on a terminal, below them one
// progress line per programmer, redrawn in place. At the end, one summary
// line per programmer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "cli/serial_ranges.h"

namespace bx::cli {

// Display columns of a UTF-8 text (East Asian wide characters count 2).
size_t displayWidth(std::string_view text);
// The text cut to at most `columns` display columns, on a character boundary.
std::string fitToWidth(std::string_view text, size_t columns);

// The size of the terminal on fd: 80 columns and 24 rows when it cannot be told.
struct TerminalSize {
    size_t columns = 80, rows = 24;
};
TerminalSize terminalSize(int fd);

class RackReport {
  public:
    // ids: the programmers' ids as text, in list order. size: the
    // terminal's (progress lines are cut to its width, so redrawing in place
    // works; when they do not all fit in its height there are none, only the
    // text lines). clock: steady milliseconds (a test passes its own).
    RackReport(FILE* out, bool terminal, std::vector<std::string> ids, TerminalSize size = {},
               std::function<uint64_t()> clock = {});
    ~RackReport();

    // The custom ID range of each programmer, for the progress and summary lines.
    void setSerials(std::vector<SerialRange> ranges, uint32_t length);

    // Any thread: programmer k's worker starts (its time runs from here).
    void started(size_t k);
    // Any thread: one job message of programmer k (job_messages.h kinds).
    void message(size_t k, uintptr_t kind, intptr_t value);
    // Any thread: programmer k failed before its job could run.
    void failedBeforeJob(size_t k, const std::string& why);

    // Main thread: waits until a text or an outcome arrived or the redraw
    // time passed, then renders; false once every programmer has ended.
    bool waitAndRender();
    // Main thread: shows what arrived (texts, then the progress lines).
    void render();
    // Main thread, once all ended: one line per programmer on out (id,
    // verdict, time, serials) and the count of those that did not verify.
    void summary(FILE* out) const;

    bool allEnded() const;
    bool allVerified() const;
    // "K of N programmers did not verify the project: " and "n ID (cause)"
    // of each of them, comma-separated; empty when all verified.
    std::string notVerified() const;

  private:
    struct Member;
    std::string progressLine(const Member& m) const;

    FILE* out_;
    bool terminal_;
    bool progressLines_;
    size_t columns_;
    std::function<uint64_t()> clock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Member>> members_;
    std::vector<std::string> pending_;  // lines not shown yet
    uint32_t serialLength_ = 0;
    size_t blockLines_ = 0;  // progress lines on the screen below the texts
};

}  // namespace bx::cli
