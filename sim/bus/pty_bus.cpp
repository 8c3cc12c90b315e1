/*
 * Runs a simulated RS-485 bus on a pseudo-terminal. start creates the terminal, an optional
 * symlink and a wake pipe, then launches run on its own thread. run gathers the host's bytes into
 * frames, passes each to the BusModel under mutex_, and writes the answer after a delay worked out
 * from the line speed. stop writes a byte into the wake pipe, and every poll in run watches that
 * pipe, so the thread returns promptly even while it waits out a delay.
 */
#include "bus/pty_bus.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/clock.h"

namespace bx::bussim {

namespace {
// Added to every answer delay, on top of the bytes' time on the line.
constexpr unsigned kTurnaroundMs = 2;  // a programmer's reaction time
constexpr uint64_t kFrameGapMs = 200;  // a frame broken off this long is dropped
// A flood of bytes that never forms a frame is thrown away once it passes this size, so memory
// cannot grow without limit.
constexpr size_t kMaxPending = 4096;   // bytes kept while a frame is incomplete
}  // namespace

PtyBus::PtyBus(BusModel model, unsigned baud) : model_(std::move(model)), baud_(baud) {}

PtyBus::~PtyBus() {
    stop();
}

// Every failure path calls stop, which closes whatever was already opened and leaves all
// descriptors at -1.
bool PtyBus::start(std::string* error, const std::string& linkPath) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        *error = std::string("cannot create a pseudo-terminal: ") + strerror(errno);
        stop();
        return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        *error = "cannot name the pseudo-terminal";
        stop();
        return false;
    }
    path_ = name;
    // This side stays open for the bus's whole life, so the terminal survives while the host has
    // it closed.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios t {};
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) {
        *error = "cannot open " + path_;
        stop();
        return false;
    }
    ::cfmakeraw(&t);  // no echo, no line editing: a plain byte line
    ::cfsetispeed(&t, B4800);
    ::cfsetospeed(&t, B4800);
    ::tcsetattr(slave_, TCSANOW, &t);
    // A leftover link from an earlier run would make symlink fail, so it is removed first.
    if (!linkPath.empty()) {
        ::unlink(linkPath.c_str());
        if (::symlink(path_.c_str(), linkPath.c_str()) != 0) {
            *error = "cannot make the link " + linkPath + ": " + strerror(errno);
            stop();
            return false;
        }
        link_ = linkPath;
    }
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        *error = "cannot make a pipe";
        stop();
        return false;
    }
    // Started last: run needs master_ and the wake pipe to be valid already.
    thread_ = std::thread([this] { run(); });
    return true;
}

// Safe to call twice and before start: the join only happens for a running thread, and closing
// skips descriptors already at -1.
void PtyBus::stop() {
    if (thread_.joinable()) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &b, 1);
        thread_.join();
    }
    for (int* fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!link_.empty()) ::unlink(link_.c_str());
    link_.clear();
}

// poll returns 0 only on timeout; a byte in the wake pipe, or an error, makes it nonzero, which
// means stop.
bool PtyBus::pause(unsigned ms) {
    struct pollfd p = {wake_[0], POLLIN, 0};
    return ::poll(&p, 1, int(ms)) == 0;
}

void PtyBus::run() {
    Bytes pending;
    uint64_t lastByte = 0;
    for (;;) {
        // The 50 ms timeout lets the partial-frame gap check at the end of the loop run even when
        // no bytes arrive.
        struct pollfd p[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, 50) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        if (p[0].revents & POLLIN) {
            uint8_t buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                pending.insert(pending.end(), buf, buf + n);
                lastByte = steadyTickMs();
                if (pending.size() > kMaxPending) pending.clear();
            }
        } else if (p[0].revents & (POLLHUP | POLLERR)) {
            // The master reports a hang-up while no host holds the terminal open; waiting 20 ms
            // keeps the loop from spinning.
            if (!pause(20)) return;  // nobody has the terminal open right now
        }
        while (!pending.empty()) {
            // Byte 0 is the frame's whole length, counting itself. A value below 4 cannot start a
            // frame, so one byte is dropped to find the next frame start.
            const size_t length = pending[0];
            if (length < 4) {  // no frame starts here
                pending.erase(pending.begin());
                continue;
            }
            if (pending.size() < length) break;
            const Bytes frame(pending.begin(), pending.begin() + long(length));
            pending.erase(pending.begin(), pending.begin() + long(length));
            unsigned slowMs = 0;
            std::optional<Bytes> answer;
            {
                // The lock keeps withModel callers from seeing the model halfway through a
                // request.
                std::lock_guard<std::mutex> lock(mutex_);
                answer = model_.handle(frame, steadyTickMs(), &slowMs);
            }
            if (trace_) trace_(frame, answer);
            if (!answer) continue;
            // Each byte takes 10 bits on the line: start, 8 data, stop. An 8-byte request plus an
            // 8-byte answer is 160 bits, which is 33 ms at 4800 baud, plus 2 ms of turnaround.
            const size_t bits = (frame.size() + answer->size()) * 10;
            const unsigned lineMs = baud_ ? unsigned(bits * 1000 / baud_) : 0;
            if (!pause(lineMs + kTurnaroundMs + slowMs)) return;
            size_t done = 0;
            while (done < answer->size()) {
                const ssize_t n = ::write(master_, answer->data() + done, answer->size() - done);
                if (n <= 0) break;
                done += size_t(n);
            }
        }
        if (!pending.empty() && steadyTickMs() - lastByte > kFrameGapMs) pending.clear();
    }
}

}  // namespace bx::bussim
