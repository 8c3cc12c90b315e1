/*
 * Renders job messages for the command line. message updates the totals and flags, and it passes
 * log texts to text. text remembers the last two distinct texts for failureCause, clears any bar,
 * prints the line, and redraws the bar while data is still going out. drawBar, clearBar and endBar
 * keep barShown_ in step with the screen, so a printed line starts after the bar is erased or
 * finished.
 */
#include "cli/job_report.h"

#include "link/job_messages.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace bx::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr size_t kPrefixLength = 10;  // "@" and three decimal triples

bool hasColourPrefix(std::string_view text, int rgb[3]) {
    if (text.size() < kPrefixLength || text[0] != '@') return false;
    for (size_t i = 1; i < kPrefixLength; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // Each group of three digits is one channel, capped at 255: "@255128300" gives 255, 128 and
    // 255.
    for (int c = 0; c < 3; ++c) {
        rgb[c] = 0;
        for (size_t i = 1 + 3 * size_t(c); i < 4 + 3 * size_t(c); ++i)
            rgb[c] = rgb[c] * 10 + (text[i] - '0');
        if (rgb[c] > 255) rgb[c] = 255;
    }
    return true;
}

}  // namespace

std::string logTextLine(std::string_view text, bool terminal) {
    int rgb[3];
    // Without a valid prefix, the whole text, '@' included, is shown escaped.
    if (!hasColourPrefix(text, rgb)) return escapeControls(text);
    const std::string plain = escapeControls(text.substr(kPrefixLength));
    if (!terminal) return plain;
    // ESC[38;2;R;G;Bm sets a 24-bit foreground colour, and ESC[0m resets it.
    return "\033[38;2;" + std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" +
           std::to_string(rgb[2]) + "m" + plain + "\033[0m";
}

std::string progressBarLine(uint64_t done, uint64_t total) {
    // done is clamped, and a zero total shows as full. For example, 1536 of 5000 gives 30% and
    // 1536*30/5000 = 9 filled characters.
    if (done > total) done = total;
    const int percent = total ? int(done * 100 / total) : 100;
    const int filled = total ? int(done * kBarWidth / total) : kBarWidth;
    std::string line = "[";
    line.append(size_t(filled), '#');
    line.append(size_t(kBarWidth - filled), '.');
    char tail[64];
    std::snprintf(tail, sizeof tail, "] %3d%%  %llu/%llu bytes", percent,
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    return line + tail;
}

JobReport::JobReport(FILE* out, bool terminal, std::function<uint64_t()> clock)
    : out_(out), terminal_(terminal), clock_(clock ? std::move(clock) : steadyTickMs) {}

void JobReport::drawBar() {
    // A bar is drawn only on a terminal, and only once the total is known.
    if (!terminal_ || total_ == 0) return;
    drawnAtMs_ = clock_();
    // Carriage return and ESC[K erase the current line, so the bar is rewritten in place.
    std::fprintf(out_, "\r\033[K%s", progressBarLine(done_, total_).c_str());
    std::fflush(out_);
    barShown_ = true;
}

void JobReport::clearBar() {
    if (!barShown_) return;
    std::fputs("\r\033[K", out_);
    barShown_ = false;
}

void JobReport::endBar() {
    if (!barShown_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    barShown_ = false;
}

std::string JobReport::failureCause(std::string_view failureText) const {
    // When the last text is the failure text itself, the text before it is taken as the cause;
    // otherwise the last text is.
    const std::string& cause = latest_ == failureText && !previous_.empty() ? previous_ : latest_;
    return logTextLine(cause, false);
}

void JobReport::text(std::string_view text) {
    // A repeated text does not shift previous_, so failureCause still sees the text before the
    // repeat.
    if (text != latest_) {
        previous_ = latest_;
        latest_ = std::string(text);
    }
    clearBar();
    std::fprintf(out_, "%s\n", logTextLine(text, terminal_).c_str());
    std::fflush(out_);
    // The bar returns under the new line only while bytes remain and the job has not ended.
    if (total_ && done_ < total_ && !ended_) drawBar();
}

void JobReport::message(uintptr_t kind, intptr_t value) {
    switch (kind) {
        case link::JobMsgTotal:
            // Negative values count as zero, and a new total restarts done at zero.
            total_ = value > 0 ? uint64_t(value) : 0;
            done_ = 0;
            drawBar();
            break;
        case link::JobMsgProgress: {
            done_ = value > 0 ? uint64_t(value) : 0;
            if (!terminal_) break;
            if (done_ >= total_) {
                drawBar();
                endBar();  // the data is out: the bar stays as it is
            } else if (clock_() - drawnAtMs_ >= kBarRedrawMs) {
                // A large project has thousands of pieces: redrawn a few times a second.
                drawBar();
            }
            break;
        }
        case link::JobMsgText:
            if (value) text(reinterpret_cast<const char*>(value));
            break;
        case link::JobMsgEnded:
            ended_ = true;
            endBar();
            break;
        case link::JobMsgSucceeded:
            succeeded_ = true;
            break;
        case link::JobMsgFailed:
            failed_ = true;
            break;
        default:
            break;
    }
}

}  // namespace bx::cli
