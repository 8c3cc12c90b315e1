#include "app/message_log.h"

#include <cstdio>

namespace bx::app {

namespace {

// Length in bytes of the UTF-8 sequence starting with `lead` (1 for stray bytes).
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Byte offset just past `count` characters of `text` (or its end).
size_t skipCharacters(std::string_view text, int count) {
    size_t at = 0;
    for (int i = 0; i < count && at < text.size(); ++i)
        at += sequenceLength(static_cast<unsigned char>(text[at]));
    return at < text.size() ? at : text.size();
}

// Line ends in a text: "\r\n", a lone "\r" or a lone "\n" each count once.
int lineBreaks(std::string_view text) {
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            ++n;
        else if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            ++n;
    }
    return n;
}

}  // namespace

LogText splitColourPrefix(std::string_view text) {
    if (text.empty() || text[0] != '@') return {text, std::nullopt};
    // Three decimal triples; a triple is three characters, digits among them count.
    uint32_t parts[3] = {0, 0, 0};
    size_t at = 1;
    for (uint32_t& part : parts) {
        for (int i = 0; i < 3 && at < text.size(); ++i) {
            const char c = text[at];
            if (c >= '0' && c <= '9') part = part * 10 + uint32_t(c - '0');
            at += sequenceLength(static_cast<unsigned char>(c));
        }
    }
    const uint32_t colour = parts[0] + parts[1] * 256 + parts[2] * 65536;
    return {text.substr(skipCharacters(text, 10)), colour};
}

MessageLog::MessageLog(ui::Dialog* dialog, LocalTimeSource now, int controlId)
    : dialog_(dialog),
      now_(now ? std::move(now) : LocalTimeSource(localTimeNow)),
      control_(controlId) {}

std::string MessageLog::timeStamp() const {
    const LocalTime t = now_();
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d] ", t.hour, t.minute, t.second);
    return buf;
}

void MessageLog::openLog(std::string_view versionText, std::string filePath,
                         std::string_view buildDate, std::string_view buildTime) {
    path_ = std::move(filePath);
    const LocalTime t = now_();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%02d/%02d/%02d %02d:%02d:%02d] ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    std::string banner = stamp;
    banner += "BRAXO Sofware ";
    banner += versionText;

    dialog_->clearRich(control_);
    dialog_->appendRich(control_, banner + "\r\n", std::nullopt, false);
    breaksBound_ = 1;
    blockJustWritten_ = false;

    std::string head = "\r\n\r\n" + banner + "   Build: ";
    head += buildDate;
    head += ' ';
    head += buildTime;
    appendFile(head);
}

void MessageLog::logLine(std::string_view text, std::string_view fileTail) {
    const LogText line = splitColourPrefix(text);
    appendLine(line.text, line.colour, fileTail);
}

void MessageLog::appendLine(std::string_view text, LogColour colour, std::string_view fileTail) {
    if (mirror_) mirror_(text, colour);
    std::string line = timeStamp();
    line += text;
    // The operator may have emptied the control from its menu, so ask it.
    const bool breakInControl = blockJustWritten_ || !dialog_->isTextEmpty(control_);
    blockJustWritten_ = false;
    // The file always holds the banner before any line, so its lines always
    // start on a new line, even after the control was emptied.
    const std::string broken = "\r\n" + line;
    const std::string filed = broken + std::string(fileTail);
    append(breakInControl ? std::string_view(broken) : std::string_view(line), filed, colour);
}

void MessageLog::logLinesToFile(const std::vector<std::string>& texts) {
    std::string filed;
    const std::string stamp = timeStamp();
    for (const std::string& text : texts) {
        filed += "\r\n" + stamp;
        const LogText line = splitColourPrefix(text);
        filed += line.text;
        if (line.colour) filed += ' ';
    }
    appendFile(filed);
}

void MessageLog::appendTitledBlock(std::string_view title, std::string_view body, bool own) {
    if (mirror_) mirror_(std::string(title) + ": " + std::string(body), std::nullopt);
    std::string header = "\r\n\r\n" + timeStamp();
    header += title;
    header += ":\r\n";
    appendRaw(header, own ? kOwnBlockColour : kPeerBlockColour);
    appendRaw(body, std::nullopt);
    blockJustWritten_ = true;
}

void MessageLog::appendRaw(std::string_view text, LogColour colour) {
    append(text, text, colour);
}

void MessageLog::append(std::string_view shownText, std::string_view fileText, LogColour colour) {
    std::string shown(shownText), filed(fileText);
    if (colour) {
        shown += ' ';
        filed += ' ';
    }
    if (!shown.empty()) {
        dialog_->appendRich(control_, shown, colour, colour.has_value());
        breaksBound_ += lineBreaks(shown);
        if (breaksBound_ >= kLogMaxLines) {
            dialog_->trimRichLines(control_, kLogMaxLines - kLogTrimBatch);
            breaksBound_ = kLogMaxLines - kLogTrimBatch - 1;
        }
    }
    appendFile(filed);
}

void MessageLog::appendFile(std::string_view text) const {
    if (path_.empty() || text.empty()) return;
    FILE* f = std::fopen(path_.c_str(), "ab");
    if (!f) return;  // an unwritable log file never stops the program
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void MessageLog::clear() {
    dialog_->clearRich(control_);
    breaksBound_ = 0;
}

}  // namespace bx::app
