#include "sim/socket_simulator.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "link/device_id.h"
#include "platform/clock.h"
#include "sim/listen_socket.h"
#include "usb/path_wire.h"

namespace bx::sim {

namespace {

struct Outgoing {
    uint64_t due = 0;
    std::vector<uint8_t> message;  // without the channel byte
    bool restartAfter = false;     // leave the bus once this is sent
};

struct Programmer {
    explicit Programmer(const ProgrammerConfig& c) : core(c) {}
    ProgrammerCore core;
    std::string path;
    int listenFd = -1;
    int connFd = -1;
    bool onBus = false;
    uint64_t returnAt = 0;
    std::deque<Outgoing> outgoing;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(usb::kWireMaxPayload + 1);
};

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string hexId(const ProgrammerCore& core) {
    uint8_t id[kIdentityLength];
    core.identity(id);
    return link::formatDeviceId(id);
}

}  // namespace

struct SocketSimulator::State {
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Programmer>> programmers;
    std::function<void(const std::string&)> log;
    int wakeFd = -1;
    bool stopping = false;
    std::thread thread;

    void note(const Programmer& p, const std::string& what) {
        if (log) log(p.path + ": " + what);
    }
    void wake() {
        uint64_t one = 1;
        if (wakeFd >= 0 && ::write(wakeFd, &one, sizeof one) < 0) {
        }
    }

    void closeConnection(Programmer& p, const char* why) {
        if (p.connFd < 0) return;
        closeFd(p.connFd);
        p.outgoing.clear();
        note(p, why);
    }

    void leave(Programmer& p, uint32_t awayMs) {
        closeConnection(p, "connection ended: leaving the bus");
        closeFd(p.listenFd);
        if (p.onBus) unlink(p.path.c_str());
        p.onBus = false;
        p.returnAt = steadyTickMs() + awayMs;
        note(p, "off the bus for " + std::to_string(awayMs) + " ms");
    }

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

    bool sendNow(Programmer& p, uint8_t channel, const uint8_t* data, size_t length) {
        iovec iov[2] = {{&channel, 1}, {const_cast<uint8_t*>(data), length}};
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = 2;
        for (;;) {
            ssize_t n = sendmsg(p.connFd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0) return true;
            if (errno == EINTR) continue;
            return false;
        }
    }

    // Sends the replies that are due; false when the socket is full.
    void flush(Programmer& p, uint64_t now) {
        while (p.connFd >= 0 && !p.outgoing.empty() && p.outgoing.front().due <= now) {
            Outgoing& o = p.outgoing.front();
            if (!sendNow(p, usb::WireData, o.message.data(), o.message.size())) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // wait for room
                closeConnection(p, "connection ended by the host");
                return;
            }
            bool restart = o.restartAfter;
            p.outgoing.pop_front();
            if (restart) {
                leave(p, p.core.config().awayMs);
                return;
            }
        }
    }

    void handleData(Programmer& p, const uint8_t* data, size_t length) {
        const uint64_t now = steadyTickMs();
        CoreOutput out = p.core.handle(data, length, now);
        if (log) {
            char line[64];
            std::snprintf(line, sizeof line, "got %zu bytes, %zu replies", length,
                          out.replies.size());
            note(p, line);
        }
        if (out.action == CoreOutput::Disconnect) {
            closeConnection(p, "connection ended (fault: disconnect)");
            return;
        }
        uint64_t due = now + out.delayMs;
        if (!p.outgoing.empty()) due = std::max(due, p.outgoing.back().due);
        for (auto& r : out.replies) p.outgoing.push_back({due, std::move(r), false});
        if (out.action == CoreOutput::Restart) {
            if (p.outgoing.empty())
                leave(p, p.core.config().awayMs);
            else
                p.outgoing.back().restartAfter = true;
        }
        flush(p, now);
    }

    // Takes every message waiting on the connection.
    void service(Programmer& p) {
        while (p.connFd >= 0) {
            ssize_t n = recv(p.connFd, p.buffer.data(), p.buffer.size(), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                closeConnection(p, "connection closed");
                return;
            }
            if (p.buffer[0] == usb::WireIdentify) {
                uint8_t id[kIdentityLength];
                p.core.identity(id);
                if (!sendNow(p, usb::WireIdentify, id, sizeof id))
                    closeConnection(p, "connection ended by the host");
            } else if (p.buffer[0] == usb::WireData) {
                handleData(p, p.buffer.data() + 1, size_t(n - 1));
            }
        }
    }

    void accept(Programmer& p) {
        for (;;) {
            int fd = accept4(p.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            service(p);  // notices a connection the host has just closed
            if (p.core.config().faults.refuseOpen) {
                ::close(fd);
                note(p, "open refused (fault)");
            } else if (p.connFd >= 0) {
                ::close(fd);
                note(p, "open refused: already open");
            } else {
                p.connFd = fd;
                p.core.connectionOpened();
                note(p, "opened");
            }
        }
    }

    void run() {
        std::vector<pollfd> fds;
        std::vector<std::pair<Programmer*, bool>> owners;  // (programmer, is listener)
        std::unique_lock lock(mutex);
        while (!stopping) {
            fds.assign(1, {wakeFd, POLLIN, 0});
            owners.assign(1, {nullptr, false});
            uint64_t now = steadyTickMs();
            uint64_t next = UINT64_MAX;
            for (auto& p : programmers) {
                if (p->connFd >= 0) {
                    short events = POLLIN;
                    if (!p->outgoing.empty()) {
                        if (p->outgoing.front().due <= now)
                            events |= POLLOUT;
                        else
                            next = std::min(next, p->outgoing.front().due);
                    }
                    fds.push_back({p->connFd, events, 0});
                    owners.push_back({p.get(), false});
                }
                if (p->listenFd >= 0) {
                    fds.push_back({p->listenFd, POLLIN, 0});
                    owners.push_back({p.get(), true});
                }
                if (!p->onBus) next = std::min(next, p->returnAt);
            }
            int timeout = next == UINT64_MAX
                              ? -1
                              : int(std::min<uint64_t>(next > now ? next - now : 0, 60000));
            lock.unlock();
            int ready = poll(fds.data(), fds.size(), timeout);
            lock.lock();
            if (stopping) break;
            if (ready < 0 && errno != EINTR) break;
            if (fds[0].revents) {
                uint64_t count;
                if (::read(wakeFd, &count, sizeof count) < 0) {
                }
            }
            // Connections first, so a host that closed and reconnects finds
            // the device free.
            for (size_t i = 1; i < fds.size(); ++i)
                if (!owners[i].second && fds[i].revents && owners[i].first->connFd == fds[i].fd)
                    service(*owners[i].first);
            for (size_t i = 1; i < fds.size(); ++i)
                if (owners[i].second && fds[i].revents && owners[i].first->listenFd == fds[i].fd)
                    accept(*owners[i].first);
            now = steadyTickMs();
            for (auto& p : programmers) {
                flush(*p, now);
                if (!p->onBus && p->returnAt <= now && !stopping) comeBack(*p);
            }
        }
    }
};

SocketSimulator::SocketSimulator() : state_(std::make_unique<State>()) {}

SocketSimulator::~SocketSimulator() {
    stop();
}

bool SocketSimulator::start(const std::string& dir,
                            const std::vector<ProgrammerConfig>& programmers, std::string* error) {
    stop();
    if (!makeDeviceDir(dir, error)) return false;
    std::lock_guard lock(state_->mutex);
    int number = 0;
    for (const ProgrammerConfig& config : programmers) {
        std::string path;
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
    state_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    state_->stopping = false;
    state_->thread = std::thread([s = state_.get()] { s->run(); });
    return true;
}

void SocketSimulator::stop() {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->thread.joinable() && state_->programmers.empty()) return;
        state_->stopping = true;
        state_->wake();
    }
    if (state_->thread.joinable()) state_->thread.join();
    std::lock_guard lock(state_->mutex);
    for (auto& p : state_->programmers) {
        closeFd(p->connFd);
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

std::string SocketSimulator::socketPath(int index) const {
    std::lock_guard lock(state_->mutex);
    return state_->programmers.at(size_t(index))->path;
}

void SocketSimulator::withCore(int index, const std::function<void(ProgrammerCore&)>& fn) {
    std::lock_guard lock(state_->mutex);
    fn(state_->programmers.at(size_t(index))->core);
    state_->wake();
}

void SocketSimulator::setFaults(int index, const Faults& faults) {
    withCore(index, [&](ProgrammerCore& core) { core.setFaults(faults); });
}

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

}  // namespace bx::sim
