// A transfer job's window messages shown on the command line: the log texts
// on stderr (the "@RRRGGGBBB" colour prefix turned into a terminal colour,
// or dropped when stderr is not a terminal) and, on a terminal, a progress
// bar that the texts interrupt.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace bx::cli {

// A log text as a line without its colour prefix ("@" and nine digits);
// on a terminal the line is wrapped in the colour's 24-bit escape sequence.
// A text that starts with "@" but not with nine digits is left as it is.
std::string logTextLine(std::string_view text, bool terminal);

// The progress bar's line (without the carriage return): a 30-character
// bar, the percentage and the bytes, e.g. "[#########.....]  30%  1536/5000 bytes".
std::string progressBarLine(uint64_t done, uint64_t total);

class JobReport {
  public:
    JobReport(FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
    ~JobReport() { endBar(); }

    // One job message: kind (4 total, 5 progress, 12 text, 14 ended,
    // 15 succeeded, 16 failed) and its value.
    void message(uintptr_t kind, intptr_t value);
    // A log line of the command itself, shown like the job's texts.
    void text(std::string_view text);

    bool ended() const { return ended_; }
    bool succeeded() const { return succeeded_ && !failed_; }

  private:
    void drawBar();
    void clearBar();
    void endBar();

    FILE* out_;
    bool terminal_;
    uint64_t total_ = 0, done_ = 0;
    bool barShown_ = false;
    int lastPercent_ = -1;
    bool ended_ = false, succeeded_ = false, failed_ = false;
};

}  // namespace bx::cli
