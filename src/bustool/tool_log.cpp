/*
 * Writes time-stamped messages to a dialog's rich text control and appends the same text to a log
 * file. Every message goes through append, which counts newlines to trim the control and then
 * writes to the file. openLog clears the control and writes a banner to it and the file. now_
 * supplies the clock and defaults to localTimeNow.
 */
#include "bustool/tool_log.h"

#include <cstdio>

namespace bx::bus {

ToolLog::ToolLog(ui::Dialog& dialog, int controlId, std::function<LocalTime()> now)
    : dialog_(dialog), control_(controlId), now_(now ? std::move(now) : localTimeNow) {}

void ToolLog::openLog(std::string_view versionText, std::string filePath,
                      std::string_view buildDate, std::string_view buildTime) {
    path_ = std::move(filePath);
    const LocalTime t = now_();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%02d/%02d/%02d %02d:%02d:%02d] ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    const std::string banner = std::string(stamp) + "Nelvo Sofware " + std::string(versionText);
    dialog_.clearRich(control_);
    dialog_.appendRich(control_, banner, std::nullopt, false);
    // The banner holds no newline, so the control now has exactly one line.
    lines_ = 1;
    appendFile("\r\n\r\n" + banner + "   Build: " + std::string(buildDate) + " " +
               std::string(buildTime));
}

void ToolLog::appendLine(std::string_view text, LogColour colour) {
    const LocalTime t = now_();
    char stamp[32];
    // The stamp begins with CRLF, so each message starts a new row. The listener gets the text
    // without the stamp.
    std::snprintf(stamp, sizeof stamp, "\r\n[%02d:%02d:%02d] ", t.hour, t.minute, t.second);
    append(std::string(stamp) + std::string(text), colour);
    if (listener_) listener_(text, colour);
}

void ToolLog::appendRaw(std::string_view text, LogColour colour) {
    append(text, colour);
}

void ToolLog::append(std::string_view text, LogColour colour) {
    std::string shown(text);
    if (colour) shown += "  ";
    if (shown.empty()) return;
    dialog_.appendRich(control_, shown, colour, false);
    // Counts the '\n' characters appended. At 20000 the control is cut to 19500 lines and the
    // count is reset to match.
    for (char c : shown) lines_ += c == '\n';
    if (lines_ >= kMaxLines) {
        dialog_.trimRichLines(control_, kMaxLines - kTrimBatch);
        lines_ = kMaxLines - kTrimBatch;
    }
    appendFile(shown);
}

void ToolLog::appendFile(std::string_view text) const {
    if (path_.empty()) return;
    // The file is opened and closed for each append, so every message reaches disk at once and no
    // handle stays open.
    FILE* f = std::fopen(path_.c_str(), "ab");
    if (!f) return;  // an unwritable log never stops the tool
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace bx::bus
