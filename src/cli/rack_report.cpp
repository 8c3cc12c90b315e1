/*
 * Tracks and draws the state of several parallel downloads. Worker threads call started, message
 * and failedBeforeJob. Progress counts go into per-member atomics; texts, outcomes and times are
 * kept under mutex_ and wake the main thread through changed_. The main thread loops on
 * waitAndRender, which writes the queued text lines and, when the terminal is tall enough, redraws
 * one progress line per member in place. summary and notVerified read the final outcomes.
 * displayWidth and fitToWidth measure UTF-8 text so that a progress line stays within one screen
 * row.
 */
#include "cli/rack_report.h"

#include <sys/ioctl.h>

#include <chrono>

#include "cli/job_report.h"
#include "link/job_messages.h"
#include "platform/clock.h"

namespace bx::cli {

namespace {

constexpr int kRackBarWidth = 20;

// Decodes one UTF-8 sequence at text[at]; its length (1 for a stray byte).
size_t sequenceAt(std::string_view text, size_t at, uint32_t* codePoint) {
    const auto b = static_cast<unsigned char>(text[at]);
    // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four; a continuation or other lead byte counts as one.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is taken as a single byte.
    if (at + n > text.size()) n = 1;
    // 0x7F >> n keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For example, C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
    uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) cp = cp << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    *codePoint = cp;
    return n;
}

bool wide(uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

bool problemText(std::string_view text) {
    return text == link::kTextNoResponse || text == link::kTextTransferError ||
           text == link::kTextVerifyFailed;
}

}  // namespace

size_t displayWidth(std::string_view text) {
    size_t width = 0;
    uint32_t cp = 0;
    for (size_t at = 0; at < text.size(); at += sequenceAt(text, at, &cp)) {
        sequenceAt(text, at, &cp);
        width += wide(cp) ? 2 : 1;
    }
    return width;
}

std::string fitToWidth(std::string_view text, size_t columns) {
    size_t width = 0, at = 0;
    uint32_t cp = 0;
    while (at < text.size()) {
        const size_t n = sequenceAt(text, at, &cp);
        const size_t w = wide(cp) ? 2 : 1;
        // Stops before a character that would pass the limit, so a wide character is never split
        // and the result may be one column short.
        if (width + w > columns) break;
        width += w;
        at += n;
    }
    return std::string(text.substr(0, at));
}

TerminalSize terminalSize(int fd) {
    TerminalSize out;
    winsize size{};
    // A failed ioctl, as on a non-terminal, or a zero size keeps the 80 × 24 defaults.
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        out.columns = size.ws_col;
        out.rows = size.ws_row;
    }
    return out;
}

struct RackReport::Member {
    size_t number = 0;  // from 1, in list order
    std::string id;
    // Written by the worker without the lock and read by progressLine, hence atomic.
    std::atomic<uint64_t> total{0}, done{0};
    // Under the report's lock:
    std::string state;  // the latest text, without its colour prefix
    std::string cause;  // what made it fail
    bool ended = false, succeeded = false, failed = false;
    uint64_t startMs = 0, endMs = 0;
    bool hasSerials = false;
    SerialRange serials;
};

RackReport::RackReport(FILE* out, bool terminal, std::vector<std::string> ids, TerminalSize size,
                       std::function<uint64_t()> clock)
    : out_(out),
      terminal_(terminal),
      // Moving up over more lines than the screen holds would redraw in the wrong place.
      progressLines_(terminal && ids.size() < size.rows),
      columns_(size.columns < 20 ? 20 : size.columns),
      clock_(clock ? std::move(clock) : steadyTickMs) {
    for (size_t k = 0; k < ids.size(); ++k) {
        auto m = std::make_unique<Member>();
        m->number = k + 1;
        m->id = std::move(ids[k]);
        members_.push_back(std::move(m));
    }
}

RackReport::~RackReport() = default;

void RackReport::setSerials(std::vector<SerialRange> ranges, uint32_t length) {
    std::lock_guard lock(mutex_);
    serialLength_ = length;
    // Only the first ranges.size() members get a serial range; the others show none in the
    // summary.
    for (size_t k = 0; k < members_.size() && k < ranges.size(); ++k) {
        members_[k]->hasSerials = true;
        members_[k]->serials = ranges[k];
    }
}

void RackReport::started(size_t k) {
    std::lock_guard lock(mutex_);
    members_[k]->startMs = clock_();
}

void RackReport::message(size_t k, uintptr_t kind, intptr_t value) {
    Member& m = *members_[k];
    const uint64_t number = value > 0 ? uint64_t(value) : 0;
    switch (kind) {
        case link::JobMsgTotal:
            // A new total restarts the count, so progress from a previous phase does not carry
            // over.
            m.done.store(0, std::memory_order_relaxed);
            m.total.store(number, std::memory_order_relaxed);
            return;
        case link::JobMsgProgress:
            m.done.store(number, std::memory_order_relaxed);  // shown at the next redraw
            return;
        default:
            break;
    }
    std::lock_guard lock(mutex_);
    switch (kind) {
        case link::JobMsgText: {
            // value carries a pointer to a NUL-terminated text; 0 means there is no text.
            if (!value) return;
            const std::string_view text = reinterpret_cast<const char*>(value);
            // The queued line is formatted for the output kind (terminal_), while state keeps the
            // plain form shown in the progress and summary lines.
            pending_.push_back(m.id + ": " + logTextLine(text, terminal_));
            m.state = logTextLine(text, false);
            // Only the three problem texts become the cause, so a later ordinary text does not
            // hide why a member failed.
            if (problemText(text)) m.cause = m.state;
            break;
        }
        case link::JobMsgSucceeded:
            m.succeeded = true;
            break;
        case link::JobMsgFailed:
            m.failed = true;
            break;
        case link::JobMsgEnded:
            m.ended = true;
            m.endMs = clock_();
            break;
        default:
            return;
    }
    changed_.notify_all();
}

void RackReport::failedBeforeJob(size_t k, const std::string& why) {
    std::lock_guard lock(mutex_);
    Member& m = *members_[k];
    pending_.push_back(m.id + ": " + why);
    m.state = m.cause = why;
    m.failed = m.ended = true;
    m.endMs = clock_();
    // A member that failed before started ran gets start equal to end, so its summary time is 0.00
    // s.
    if (!m.startMs) m.startMs = m.endMs;
    changed_.notify_all();
}

bool RackReport::allEnded() const {
    std::lock_guard lock(mutex_);
    for (const auto& m : members_)
        if (!m->ended) return false;
    return true;
}

bool RackReport::allVerified() const {
    std::lock_guard lock(mutex_);
    for (const auto& m : members_)
        if (!m->ended || !m->succeeded || m->failed) return false;
    return true;
}

std::string RackReport::progressLine(const Member& m) const {
    const uint64_t total = m.total.load(std::memory_order_relaxed);
    uint64_t done = m.done.load(std::memory_order_relaxed);
    if (done > total) done = total;
    // Example: total 1000 and done 250 give 5 of 20 bar cells and 25 percent. A total of 0 shows
    // an empty bar at 0 percent.
    const int filled = total ? int(done * kRackBarWidth / total) : 0;
    const int percent = total ? int(done * 100 / total) : 0;
    std::string line = std::to_string(m.number) + " " + m.id + " [";
    line.append(size_t(filled), '#');
    line.append(size_t(kRackBarWidth - filled), '.');
    char tail[16];
    std::snprintf(tail, sizeof tail, "] %3d%% ", percent);
    line += tail;
    line += m.state;
    return fitToWidth(line, columns_ - 1);  // the last column would wrap on some terminals
}

bool RackReport::waitAndRender() {
    {
        std::unique_lock lock(mutex_);
        // Wakes early for a queued line or when all members have ended. Progress alone sends no
        // notify, so it is drawn when kBarRedrawMs runs out.
        changed_.wait_for(lock, std::chrono::milliseconds(kBarRedrawMs), [&] {
            if (!pending_.empty()) return true;
            for (const auto& m : members_)
                if (!m->ended) return false;
            return true;
        });
    }
    render();
    // render runs before the check, so the latest state is drawn even on the pass that returns
    // false.
    return !allEnded();
}

void RackReport::render() {
    std::vector<std::string> lines, block;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock hands the queued lines to this thread and leaves pending_ empty
        // for the workers. The progress lines are built under the same lock because state is
        // guarded by it.
        lines.swap(pending_);
        if (progressLines_)
            for (const auto& m : members_) block.push_back(progressLine(*m));
    }
    std::string screen;
    if (progressLines_) {
        // Moves the cursor to the line start and up over the previous progress block, so new text
        // lines overwrite it and the block is redrawn below them.
        if (blockLines_) screen += "\r\033[" + std::to_string(blockLines_) + "A";
        // \033[K clears whatever remains of an older, longer line on each row.
        for (const std::string& line : lines) screen += "\033[K" + line + "\n";
        for (const std::string& line : block) screen += "\033[K" + line + "\n";
        blockLines_ = block.size();
    } else {
        for (const std::string& line : lines) screen += line + "\n";
    }
    if (screen.empty()) return;
    std::fputs(screen.c_str(), out_);
    std::fflush(out_);
}

void RackReport::summary(FILE* out) const {
    std::lock_guard lock(mutex_);
    size_t verified = 0;
    for (const auto& m : members_) {
        const bool ok = m->ended && m->succeeded && !m->failed;
        verified += ok;
        std::string line = std::to_string(m->number) + " " + m->id + " ";
        // A member that did not verify shows its recorded problem text, else its latest state.
        line += ok ? "verified" : "not verified (" + (m->cause.empty() ? m->state : m->cause) + ")";
        char time[32];
        std::snprintf(time, sizeof time, " %.2f s",
                      double(m->endMs >= m->startMs ? m->endMs - m->startMs : 0) / 1000);
        line += time;
        if (m->hasSerials)
            line += ", serials " + serialText(m->serials.first, serialLength_) + " to " +
                    serialText(m->serials.last, serialLength_);
        std::fprintf(out, "%s\n", line.c_str());
    }
    std::fprintf(out, "%zu of %zu programmers verified the project\n", verified, members_.size());
    std::fflush(out);
}

std::string RackReport::notVerified() const {
    std::lock_guard lock(mutex_);
    std::string list;
    size_t failed = 0;
    for (const auto& m : members_) {
        if (m->ended && m->succeeded && !m->failed) continue;
        list += (failed++ ? ", " : "") + std::to_string(m->number) + " " + m->id + " (" +
                (m->cause.empty() ? m->state : m->cause) + ")";
    }
    if (!failed) return {};
    return std::to_string(failed) + " of " + std::to_string(members_.size()) +
           " programmers did not verify the project: " + list;
}

}  // namespace bx::cli
