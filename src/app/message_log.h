// The message log: the main window's rich edit control plus braxo.log.
// Every line shown is also appended to the file (once the log is opened);
// the control keeps only the most recent lines (when it would exceed
// kLogMaxLines, the oldest are dropped down to kLogMaxLines - kLogTrimBatch),
// the file keeps everything.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "ui/dialog.h"

namespace bx::app {

using LogColour = std::optional<uint32_t>;  // 0xBBGGRR; none = default format

constexpr int kLogControl = 1004;
constexpr int kLogMaxLines = 20000;  // the control never holds more lines
constexpr int kLogTrimBatch = 500;   // dropped together: trimming a long control is slow
constexpr uint32_t kOwnBlockColour = 200 | 100 << 8 | 236u << 16;  // RGB(200,100,236)
constexpr uint32_t kPeerBlockColour = 100 | 234 << 8 | 26u << 16;  // RGB(100,234,26)

// Splits an optional "@RRRGGGBBB" colour prefix off a log text. The ten
// prefix characters are always removed; non-digits inside a triple are skipped.
struct LogText {
    std::string_view text;
    LogColour colour;
};
LogText splitColourPrefix(std::string_view text);

using LocalTimeSource = std::function<LocalTime()>;

// Receives every line the log shows, as plain text: without the time stamp
// and without the colour prefix (the colour comes separately, none for the
// default format). A titled block comes as one line "title: body".
using LogMirror = std::function<void(std::string_view text, LogColour colour)>;

class MessageLog {
  public:
    // `dialog` holds the rich edit `controlId`; `now` gives the local time
    // (empty: the system's).
    MessageLog(ui::Dialog* dialog, LocalTimeSource now, int controlId = kLogControl);

    // Starts the file `filePath` (appended to, never truncated): the control
    // shows the banner, the file gets it after an empty line plus the build stamp.
    void openLog(std::string_view versionText, std::string filePath, std::string_view buildDate,
                 std::string_view buildTime);
    // One log line, optionally with the colour prefix. The file's copy also
    // ends with `fileTail`, which the control does not show.
    void logLine(std::string_view text, std::string_view fileTail = {});
    void appendLine(std::string_view text, LogColour colour, std::string_view fileTail = {});
    // A message of a remote session: coloured header with the title, plain body.
    void appendTitledBlock(std::string_view title, std::string_view body, bool own);
    void appendRaw(std::string_view text, LogColour colour);
    // Log lines for the file only (the control does not show them), as
    // logLine would write them, in one write.
    void logLinesToFile(const std::vector<std::string>& texts);
    // Appends bytes to the log file as they are; nothing without an open log.
    void appendFile(std::string_view text) const;
    // Empties the control (the log's "清除").
    void clear();
    // Every line shown from now on also goes to `mirror` (empty: none).
    void setMirror(LogMirror mirror) { mirror_ = std::move(mirror); }

    const std::string& filePath() const { return path_; }

  private:
    std::string timeStamp() const;
    // The control gets `shownText`, the file `fileText`; with a colour both
    // end in a blank.
    void append(std::string_view shownText, std::string_view fileText, LogColour colour);

    ui::Dialog* dialog_;
    LocalTimeSource now_;
    int control_;
    std::string path_;
    LogMirror mirror_;
    bool blockJustWritten_ = false;
    // Upper bound of the line breaks the control holds: the control is
    // trimmed only when it may exceed kLogMaxLines.
    int breaksBound_ = 0;
};

}  // namespace bx::app
