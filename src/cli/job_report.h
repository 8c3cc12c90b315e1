// A transfer job's window messages shown on the command line: the log texts
// on stderr (the "@RRRGGGBBB" colour prefix turned into a terminal colour,
// or dropped when stderr is not a terminal) and, on a terminal, a progress
// bar that the texts interrupt. The bar is redrawn at most every
// kBarRedrawMs while the data goes out, however many pieces arrive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace bx::cli {

// A log text as a line without its colour prefix ("@" and nine digits) and
// with its control characters escaped; on a terminal the line is wrapped in
// the colour's 24-bit escape sequence.
// A text that starts with "@" but not with nine digits is left as it is.
std::string logTextLine(std::string_view text, bool terminal);

// The progress bar's line (without the carriage return): a 30-character
// bar, the percentage and the bytes, e.g. "[#########.....]  30%  1536/5000 bytes".
std::string progressBarLine(uint64_t done, uint64_t total);

inline constexpr uint64_t kBarRedrawMs = 250;

class JobReport {
  public:
    // clock: milliseconds of a steady clock (a test passes its own).
    JobReport(FILE* out, bool terminal, std::function<uint64_t()> clock = {});
    ~JobReport() { endBar(); }

    // One job message: kind (4 total, 5 progress, 12 text, 14 ended,
    // 15 succeeded, 16 failed) and its value.
    void message(uintptr_t kind, intptr_t value);
    // A log line of the command itself, shown like the job's texts.
    void text(std::string_view text);

    bool ended() const { return ended_; }
    bool succeeded() const { return succeeded_ && !failed_; }
    // What made the job fail: the last text shown before failureText (the
    // job's own "failed" text), without its colour prefix.
    std::string failureCause(std::string_view failureText) const;

  private:
    void drawBar();
    void clearBar();
    void endBar();

    FILE* out_;
    bool terminal_;
    std::function<uint64_t()> clock_;
    uint64_t total_ = 0, done_ = 0;
    bool barShown_ = false;
    uint64_t drawnAtMs_ = 0;
    bool ended_ = false, succeeded_ = false, failed_ = false;
    std::string latest_, previous_;  // the last two texts shown
};

}  // namespace bx::cli
