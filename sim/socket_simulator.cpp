/*
 * Runs simulated programmers on socket files in a directory. start creates one listening socket
 * per configured programmer and launches a run thread. That thread polls the listening sockets and
 * an eventfd, accepts connections and brings away programmers back. Each connection that accept
 * keeps gets a serve thread, which reads messages, passes data messages to the ProgrammerCore and
 * sends its replies. All Programmer fields, the log and the sinks are shared under State::mutex;
 * serve drops the lock around socket sends and sink calls. A programmer that leaves closes its
 * listening socket and unlinks its path, and comeBack listens again once returnAt passes.
 */
#include "sim/socket_simulator.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "link/device_id.h"
#include "platform/brief_poll.h"
#include "platform/clock.h"
#include "sim/listen_socket.h"
#include "usb/path_wire.h"

namespace bx::sim {

namespace {

// One simulated programmer. listenFd is -1 while it is off the bus, and returnAt is the
// steady-clock time in ms at which run() calls comeBack, or UINT64_MAX for never.
struct Programmer {
    explicit Programmer(const ProgrammerConfig& c) : core(c) {}
    ProgrammerCore core;
    std::string path;
    int listenFd = -1;
    int connFd = -1;  // the open connection; its thread owns and closes it
    std::thread connThread;
    // True while the socket file exists and listenFd listens; leave and stop unlink the path only
    // when this is set.
    bool onBus = false;
    uint64_t returnAt = 0;
};

// Resets fd to -1, so a later call on the same field, as leave followed by stop, closes nothing a
// second time.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The identity as text: the programmer id handed to the sinks and shown in the log.
std::string hexId(const ProgrammerCore& core) {
    uint8_t id[kIdentityLength];
    core.identity(id);
    return link::formatDeviceId(id);
}

// The channel byte and the payload are gathered into a single sendmsg, so they go out as one
// message. MSG_NOSIGNAL turns a closed peer into a false return instead of SIGPIPE, and EINTR
// retries.
bool sendMessage(int fd, uint8_t channel, const uint8_t* data, size_t length) {
    iovec iov[2] = {{&channel, 1}, {const_cast<uint8_t*>(data), length}};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = 2;
    for (;;) {
        if (sendmsg(fd, &msg, MSG_NOSIGNAL) >= 0) return true;
        if (errno != EINTR) return false;
    }
}

// Receives the next message: polls a short while, then blocks.
ssize_t receive(int fd, std::vector<uint8_t>& buffer, BriefPoll& poll) {
    // Nonblocking reads repeat for as long as BriefPoll allows. A message, or any error other than
    // would-block, ends the loop, and finish is told that polling got a result.
    for (bool polling = poll.start(); polling; polling = poll.again()) {
        ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            poll.finish(true);
            return n;
        }
    }
    poll.finish(false);
    // Nothing arrived while polling, so this blocks until the next message or the end of the
    // connection.
    return recv(fd, buffer.data(), buffer.size(), 0);
}

}  // namespace

// One thread accepts connections and brings programmers back on the bus;
// each open connection has a thread of its own that blocks receiving, so a
// message is answered the moment it arrives.
struct SocketSimulator::State {
    std::mutex mutex;
    std::condition_variable changed;  // a connection ended or the simulator stops
    // Held by unique_ptr, so the Programmer& that a serve thread captured never moves.
    std::vector<std::unique_ptr<Programmer>> programmers;
    std::function<void(const std::string&)> log;
    // The sinks are copied under the lock and called outside it (see serve).
    ProjectSink projectSink;
    ProjectSink firmwareSink;
    // An eventfd that run() polls beside the listening sockets. Writing to it makes poll return,
    // so run() rebuilds its poll set and timeout.
    int wakeFd = -1;
    bool stopping = false;
    std::thread thread;

    // Callers hold mutex, so the log callback runs under it and must not call back into the
    // simulator.
    void note(const Programmer& p, const std::string& what) {
        if (log) log(p.path + ": " + what);
    }
    // Adds one to the eventfd counter; run() reads it back to clear it.
    void wake() {
        uint64_t one = 1;
        if (wakeFd >= 0 && ::write(wakeFd, &one, sizeof one) < 0) {
        }
    }

    // Ends the open connection: its thread sees the end and closes it.
    void endConnection(Programmer& p, const char* why) {
        // shutdown, not close: the serve thread may be blocked in recv on this descriptor and owns
        // closing it, and shutdown makes that recv return. Setting connFd to -1 at once tells
        // serve it was superseded. changed wakes a serve thread that is waiting out a reply delay.
        if (p.connFd < 0) return;
        shutdown(p.connFd, SHUT_RDWR);
        p.connFd = -1;
        changed.notify_all();
        note(p, why);
    }

    // kAwayForever sets returnAt to UINT64_MAX, which run() treats as no deadline, so the
    // programmer stays away. The wake lets run() drop the closed listening socket from its poll
    // set and pick up the new return time.
    void leave(Programmer& p, uint32_t awayMs) {
        endConnection(p, "connection ended: leaving the bus");
        closeFd(p.listenFd);
        if (p.onBus) unlink(p.path.c_str());
        p.onBus = false;
        p.returnAt = awayMs == kAwayForever ? UINT64_MAX : steadyTickMs() + awayMs;
        note(p, "off the bus for " + std::to_string(awayMs) + " ms");
        wake();
    }

    // A failed listen retries 100 ms later by moving returnAt, leaving onBus false so run() keeps
    // timing it. On success the core's rejoin runs before the programmer counts as back.
    void comeBack(Programmer& p) {
        std::string error;
        int fd = listenAt(p.path, &error);
        if (fd < 0) {
            p.returnAt = steadyTickMs() + 100;  // try again shortly
            note(p, "cannot come back: " + error);
            return;
        }
        p.core.rejoin();
        p.listenFd = fd;
        p.onBus = true;
        note(p,
             "back on the bus as " + hexId(p.core) + (p.core.updateMode() ? " (update mode)" : ""));
    }

    // The thread of one connection: receives, lets the programmer answer,
    // sends the replies (after the programmer's delay).
    void serve(Programmer& p, int fd) {
        // One byte more than the largest wire payload, for the channel byte in front of it.
        std::vector<uint8_t> buffer(usb::kWireMaxPayload + 1);
        BriefPoll poll;  // a host that sends at once is read without sleeping
        for (;;) {
            // n == 0 is the peer closing, or the shutdown from endConnection. EINTR simply
            // retries.
            ssize_t n = receive(fd, buffer, poll);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::unique_lock lock(mutex);
            // connFd no longer naming fd means endConnection or a newer connection took over; this
            // thread only ends and closes its descriptor.
            if (p.connFd != fd) break;
            // Identify is answered straight from the core's identity, without handle, and the lock
            // is dropped before sending.
            if (buffer[0] == usb::WireIdentify) {
                uint8_t id[kIdentityLength];
                p.core.identity(id);
                lock.unlock();
                if (!sendMessage(fd, usb::WireIdentify, id, sizeof id)) break;
                continue;
            }
            // Any other channel byte is ignored.
            if (buffer[0] != usb::WireData) continue;
            // The channel byte is stripped: n - 1 payload bytes go to the core, with the current
            // tick.
            CoreOutput out = p.core.handle(buffer.data() + 1, size_t(n - 1), steadyTickMs());
            if (log) {
                char line[64];
                std::snprintf(line, sizeof line, "got %zd bytes, %zu replies", n - 1,
                              out.replies.size());
                note(p, line);
            }
            if (out.action == CoreOutput::Disconnect) {
                endConnection(p, "connection ended (fault: disconnect)");
                break;
            }
            // wait_for releases the lock while waiting, so an ended connection or a stop cuts the
            // delay short. It returns true only when the predicate holds, and then no replies are
            // sent.
            if (out.delayMs > 0 && changed.wait_for(lock, std::chrono::milliseconds(out.delayMs),
                                                    [&] { return p.connFd != fd || stopping; }))
                break;
            // The accepted project or firmware, the sink and the id are copied under the lock. The
            // sink then runs unlocked, before the replies carrying the verdict go out, so a slow
            // sink does not hold up other programmers.
            if (out.projectAccepted && projectSink && p.core.lastProject()) {
                const ProjectSink sink = projectSink;
                const std::vector<uint8_t> opened = *p.core.lastProject();
                const std::string id = hexId(p.core);
                lock.unlock();
                sink(id, opened);
            } else if (out.firmwareAccepted && firmwareSink && p.core.lastFirmware()) {
                const ProjectSink sink = firmwareSink;
                const std::vector<uint8_t> opened = *p.core.lastFirmware();
                const std::string id = hexId(p.core);
                lock.unlock();
                sink(id, opened);
            } else {
                lock.unlock();
            }
            // Replies go out in order. Once a send fails, the && short-circuit skips the rest.
            bool sent = true;
            for (const auto& r : out.replies)
                sent = sent && sendMessage(fd, usb::WireData, r.data(), r.size());
            // Restart leaves the bus for the configured awayMs, unless the connection was ended
            // meanwhile.
            if (out.action == CoreOutput::Restart) {
                lock.lock();
                if (p.connFd == fd) leave(p, p.core.config().awayMs);
                break;
            }
            if (!sent) break;
        }
        // Reached on every exit. connFd is cleared only when it still names this connection, so a
        // newer connection is never reset, and fd is always closed here.
        std::lock_guard lock(mutex);
        if (p.connFd == fd) {
            p.connFd = -1;
            note(p, "connection closed");
        }
        ::close(fd);
    }

    // Takes the waiting connections of a programmer. Returns a finished
    // connection thread the caller joins (outside the lock).
    void accept(Programmer& p, std::vector<std::thread>& finished) {
        // Takes connections until accept4 returns an error.
        for (;;) {
            int fd = accept4(p.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            // A host that closed the device and opens it again finds it free,
            // even when the connection's thread has not seen the end yet.
            pollfd old{p.connFd, POLLRDHUP, 0};
            // poll with a zero timeout checks the current connection for a hang-up without
            // waiting.
            if (p.connFd >= 0 && poll(&old, 1, 0) == 1 && (old.revents & (POLLHUP | POLLRDHUP)))
                endConnection(p, "connection closed");
            // With the refuseOpen fault, or with a connection already open, the new socket is
            // closed at once, so the host's open fails.
            if (p.core.config().faults.refuseOpen) {
                ::close(fd);
                note(p, "open refused (fault)");
            } else if (p.connFd >= 0) {
                ::close(fd);
                note(p, "open refused: already open");
            } else {
                // connFd is -1 here, so the previous serve thread has ended or is ending. It is
                // handed to run() to join outside the lock, because serve takes the mutex before
                // it returns.
                if (p.connThread.joinable()) finished.push_back(std::move(p.connThread));
                p.connFd = fd;
                p.core.connectionOpened();
                // The thread captures p by reference; stop joins it before the Programmer is
                // destroyed.
                p.connThread = std::thread([this, &p, fd] { serve(p, fd); });
                note(p, "opened");
            }
        }
    }

    // Each round the poll set is rebuilt, with owners parallel to fds and index 0 for the eventfd.
    // The timeout is the time to the earliest returnAt, capped at 60000 ms: a return 250 ms away
    // gives 250, one already past gives 0, and none gives -1.
    void run() {
        std::vector<pollfd> fds;
        std::vector<Programmer*> owners;
        std::vector<std::thread> finished;
        std::unique_lock lock(mutex);
        while (!stopping) {
            fds.assign(1, {wakeFd, POLLIN, 0});
            owners.assign(1, nullptr);
            uint64_t now = steadyTickMs();
            uint64_t next = UINT64_MAX;
            for (auto& p : programmers) {
                if (p->listenFd >= 0) {
                    fds.push_back({p->listenFd, POLLIN, 0});
                    owners.push_back(p.get());
                }
                if (!p->onBus) next = std::min(next, p->returnAt);
            }
            int timeout = next == UINT64_MAX
                              ? -1
                              : int(std::min<uint64_t>(next > now ? next - now : 0, 60000));
            lock.unlock();
            // Threads handed over by accept are joined while the lock is released.
            for (auto& t : finished) t.join();
            finished.clear();
            int ready = poll(fds.data(), fds.size(), timeout);
            lock.lock();
            if (stopping) break;
            if (ready < 0 && errno != EINTR) break;
            if (fds[0].revents) {
                uint64_t count;
                if (::read(wakeFd, &count, sizeof count) < 0) {
                }
            }
            // The descriptor check skips a programmer whose listening socket was closed or
            // replaced while poll ran unlocked.
            for (size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents && owners[i]->listenFd == fds[i].fd)
                    accept(*owners[i], finished);
            now = steadyTickMs();
            // Brings back every programmer whose return time has passed, including one that a
            // failed comeBack rescheduled.
            for (auto& p : programmers)
                if (!p->onBus && p->returnAt <= now) comeBack(*p);
        }
        lock.unlock();
        for (auto& t : finished) t.join();
    }
};

SocketSimulator::SocketSimulator() : state_(std::make_unique<State>()) {}

SocketSimulator::~SocketSimulator() {
    stop();
}

// stop runs first, so start may be called again. On a listen failure, every socket made so far is
// closed and unlinked and the list is emptied.
bool SocketSimulator::start(const std::string& dir,
                            const std::vector<ProgrammerConfig>& programmers, std::string* error) {
    stop();
    if (!makeDeviceDir(dir, error)) return false;
    std::lock_guard lock(state_->mutex);
    int number = 0;
    for (const ProgrammerConfig& config : programmers) {
        std::string path;
        // listenAtFreeName gets number by pointer. The programmer on the first socket found,
        // number 0 (prog-000), gets defaultUniqueId(1) when its id is all zero.
        int fd = listenAtFreeName(dir, &number, &path, error);
        if (fd < 0) {
            for (auto& p : state_->programmers) {
                closeFd(p->listenFd);
                unlink(p->path.c_str());
            }
            state_->programmers.clear();
            return false;
        }
        ProgrammerConfig c = config;
        if (c.uniqueId == UniqueId{}) c.uniqueId = defaultUniqueId(uint32_t(number) + 1);
        auto p = std::make_unique<Programmer>(c);
        p->path = path;
        p->listenFd = fd;
        p->onBus = true;
        state_->programmers.push_back(std::move(p));
        ++number;
    }
    // The eventfd exists before the run thread starts, since run() polls it from its first round.
    state_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    state_->stopping = false;
    state_->thread = std::thread([s = state_.get()] { s->run(); });
    return true;
}

// Under the lock it marks stopping, ends every connection and wakes both run() and delayed serve
// threads. run() is then joined unlocked, and the connection threads are taken out and joined
// unlocked, since serve needs the mutex to finish. Only after that are the listening sockets
// closed, the socket files unlinked and the programmers destroyed.
void SocketSimulator::stop() {
    {
        std::lock_guard lock(state_->mutex);
        // Nothing to stop: a repeated stop, or the destructor after a failed start, returns here.
        if (!state_->thread.joinable() && state_->programmers.empty()) return;
        state_->stopping = true;
        for (auto& p : state_->programmers) state_->endConnection(*p, "simulator stopped");
        state_->changed.notify_all();
        state_->wake();
    }
    if (state_->thread.joinable()) state_->thread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(state_->mutex);
        for (auto& p : state_->programmers)
            if (p->connThread.joinable()) threads.push_back(std::move(p->connThread));
    }
    for (auto& t : threads) t.join();
    std::lock_guard lock(state_->mutex);
    for (auto& p : state_->programmers) {
        closeFd(p->listenFd);
        if (p->onBus) unlink(p->path.c_str());
    }
    state_->programmers.clear();
    closeFd(state_->wakeFd);
}

int SocketSimulator::count() const {
    std::lock_guard lock(state_->mutex);
    return int(state_->programmers.size());
}

// The index methods use at(), which throws std::out_of_range for an index outside 0 to count() -
// 1.
std::string SocketSimulator::socketPath(int index) const {
    std::lock_guard lock(state_->mutex);
    return state_->programmers.at(size_t(index))->path;
}

// fn runs under the mutex, so it must not call back into the simulator. The wake afterwards makes
// run() recompute its poll set and timeout.
void SocketSimulator::withCore(int index, const std::function<void(ProgrammerCore&)>& fn) {
    std::lock_guard lock(state_->mutex);
    fn(state_->programmers.at(size_t(index))->core);
    state_->wake();
}

void SocketSimulator::setFaults(int index, const Faults& faults) {
    withCore(index, [&](ProgrammerCore& core) { core.setFaults(faults); });
}

// For a programmer already off the bus this only wakes run(), so a second call does not move its
// return time.
void SocketSimulator::leaveBus(int index, uint32_t awayMs) {
    std::lock_guard lock(state_->mutex);
    Programmer& p = *state_->programmers.at(size_t(index));
    if (p.onBus) state_->leave(p, awayMs);
    state_->wake();
}

bool SocketSimulator::onBus(int index) const {
    std::lock_guard lock(state_->mutex);
    return state_->programmers.at(size_t(index))->onBus;
}

bool SocketSimulator::connected(int index) const {
    std::lock_guard lock(state_->mutex);
    return state_->programmers.at(size_t(index))->connFd >= 0;
}

std::optional<ReceivedTransfer> SocketSimulator::lastTransfer(int index) const {
    std::lock_guard lock(state_->mutex);
    return state_->programmers.at(size_t(index))->core.lastTransfer();
}

void SocketSimulator::setLog(std::function<void(const std::string&)> log) {
    std::lock_guard lock(state_->mutex);
    state_->log = std::move(log);
}

void SocketSimulator::setFirmwareSink(ProjectSink sink) {
    std::lock_guard lock(state_->mutex);
    state_->firmwareSink = std::move(sink);
}

void SocketSimulator::setProjectSink(ProjectSink sink) {
    std::lock_guard lock(state_->mutex);
    state_->projectSink = std::move(sink);
}

}  // namespace bx::sim
