/*
 * A UDP endpoint over one IPv4 socket, read in two ways. receive reads the socket directly with a
 * deadline. A background Receiver thread polls it and hands each datagram to the window thread by
 * posting MsgNetwork with a delivery number. The thread then waits until that datagram is handled,
 * dropped or the receiver stops, so each receiver has at most one delivery outstanding.
 * readThroughReceiver lets window-thread code take the next datagram from that thread. A
 * process-wide table maps numbers to weak pointers, a peer lock filters both paths, and peer_
 * tracks the address reply uses.
 */
#include "remote/net_endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/window_loop.h"

namespace bx::remote {

namespace {

using Clock = std::chrono::steady_clock;

// NetAddress holds IP and port in host order; both are converted to network order here.
sockaddr_in toSockaddr(const NetAddress& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = htons(a.port);
    s.sin_addr.s_addr = htonl(a.ip);
    return s;
}

NetAddress fromSockaddr(const sockaddr_in& s) {
    return {ntohl(s.sin_addr.s_addr), ntohs(s.sin_port)};
}

// Returns -1 when no socket could be made; close-on-exec keeps it out of child processes.
int newSocket() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd;
}

// One datagram without waiting: its full length (it may be longer than
// capacity, the rest is lost), -1 when none is queued.
int readOne(int fd, uint8_t* buffer, int capacity, NetAddress* from) {
    // The socket itself blocks, so MSG_DONTWAIT keeps this call from waiting. MSG_TRUNC makes the
    // returned length the datagram's real size.
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    ssize_t n = ::recvfrom(fd, buffer, size_t(capacity), MSG_DONTWAIT | MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (n < 0) return -1;
    *from = fromSockaddr(sender);
    return int(n);
}

// Remaining milliseconds until deadline (no limit when unlimited).
int remainingMs(Clock::time_point deadline, bool unlimited) {
    // -1 stands for no limit. A passed deadline gives 0 rather than a negative value, so callers
    // test for 0 to detect expiry.
    if (unlimited) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// A datagram posted to the window and not yet handled.
enum DeliveryState : int { DeliveryWaiting, DeliveryInHandler, DeliveryHandled, DeliveryDropped };

// state and handlerThread are guarded by the receiver's mutex. receiver keeps the Receiver alive
// while the window handler uses it.
struct Delivery {
    std::vector<uint8_t> data;
    NetAddress from;
    int state = DeliveryWaiting;
    std::thread::id handlerThread;
    std::shared_ptr<NetEndpoint::Receiver> receiver;
};

// Posted deliveries by number: a message handled after its receiver was
// stopped (or its endpoint destroyed) finds nothing and is dropped.
struct DeliveryTable {
    std::mutex mutex;
    // Weak entries: once the receiver thread releases its Delivery, lock() yields null and the
    // message is ignored.
    std::map<uint64_t, std::weak_ptr<Delivery>> entries;
    uint64_t next = 1;
};

DeliveryTable& deliveries() {
    // Allocated once and never destroyed, so a message handled or a thread ending during process
    // exit still finds the table.
    static DeliveryTable* table = new DeliveryTable;
    return *table;
}

}  // namespace

// Shared by the endpoint, the thread and each Delivery, so it can outlive stopReceiver when the
// thread is detached. changed signals every state change to both the thread and its waiters.
struct NetEndpoint::Receiver {
    std::mutex mutex;
    std::condition_variable changed;
    int fd = -1;      // the endpoint's socket (not owned)
    // A write here makes the thread's poll return so it sees stop.
    int wakeFd = -1;  // eventfd that ends the thread's poll
    WindowLoop* window = nullptr;
    NetEndpoint* endpoint = nullptr;  // used on the window thread only
    bool stop = false;
    bool running = false;
    bool locked = false;
    NetAddress lockedPeer;
    std::shared_ptr<Delivery> delivery;  // posted, not yet handled
    // A readThroughReceiver waiting for the next datagram.
    uint8_t* pendingBuffer = nullptr;
    int pendingCapacity = 0;
    int pendingLength = 0;
    NetAddress pendingFrom;
    bool pendingDone = false;
    std::thread thread;

    // Only the eventfd is closed here; the socket belongs to the endpoint.
    ~Receiver() {
        if (wakeFd >= 0) ::close(wakeFd);
    }
    void run(std::shared_ptr<Receiver> self);
};

// self keeps this object alive for the thread's lifetime and is stored in each Delivery it posts.
void NetEndpoint::Receiver::run(std::shared_ptr<Receiver> self) {
    std::vector<uint8_t> buffer(kMaxDatagram);
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stop) break;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // No time-out: only a datagram, a socket error or an eventfd write wakes the thread. EINTR
        // retries, and other poll errors end the thread.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The eventfd counter is drained so the next poll blocks again; the loop top then checks
        // stop.
        if (fds[1].revents) {
            uint64_t count;
            [[maybe_unused]] ssize_t r = ::read(wakeFd, &count, sizeof count);
            continue;
        }
        // POLLNVAL means the descriptor is no longer open, so the thread ends.
        if (fds[0].revents & (POLLERR | POLLNVAL)) {
            // An error queued on the socket (an ICMP answer): read it away.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (fds[0].revents & POLLNVAL) break;
        }
        NetAddress from;
        // kMaxDatagram is the buffer size, so a larger n means the datagram was truncated.
        int n = readOne(fd, buffer.data(), int(buffer.size()), &from);
        // Nothing, nothing in it, or longer than any datagram of the peers.
        if (n <= 0 || n > kMaxDatagram) continue;

        std::unique_lock lock(mutex);
        if (stop) break;
        // With a peer lock, datagrams from other addresses are discarded before any delivery is
        // made.
        if (locked && from != lockedPeer) continue;
        // A waiting direct reader gets the datagram, cut to its capacity, and nothing is posted.
        if (pendingBuffer) {
            pendingLength = n < pendingCapacity ? n : pendingCapacity;
            std::memcpy(pendingBuffer, buffer.data(), size_t(pendingLength));
            pendingFrom = from;
            pendingDone = true;
            pendingBuffer = nullptr;
            changed.notify_all();
            continue;
        }
        auto d = std::make_shared<Delivery>();
        d->data.assign(buffer.begin(), buffer.begin() + n);
        d->from = from;
        d->receiver = self;
        // Kept so stopReceiver and readThroughReceiver can find the outstanding delivery.
        delivery = d;
        uint64_t id;
        {
            DeliveryTable& table = deliveries();
            std::lock_guard tableLock(table.mutex);
            id = table.next++;
            table.entries[id] = d;
        }
        // The post is made with the mutex released; the wait then re-takes it.
        lock.unlock();
        window->post(MsgNetwork, uintptr_t(id), 0);
        lock.lock();
        // Blocking here keeps datagrams in order and one delivery outstanding. The handler,
        // readThroughReceiver, stopReceiver or a stop ends the wait.
        changed.wait(lock, [&] {
            return stop || d->state == DeliveryHandled || d->state == DeliveryDropped;
        });
        // A delivery still waiting when stop ended the wait is marked dropped, so a late handler
        // ignores it.
        if (d->state == DeliveryWaiting) d->state = DeliveryDropped;
        delivery.reset();
        lock.unlock();
        {
            DeliveryTable& table = deliveries();
            std::lock_guard tableLock(table.mutex);
            // Once the number is erased, a later MsgNetwork carrying it finds nothing.
            table.entries.erase(id);
        }
    }
    std::lock_guard lock(mutex);
    // Tells receiverState and readThroughReceiver that the thread has ended.
    running = false;
    changed.notify_all();
}

// Installs the window-thread half, where each MsgNetwork carries a delivery number in wparam. The
// handler is shared into the lambda so every message uses the same one.
void setNetworkHandler(WindowLoop& loop, NetHandler handler) {
    auto shared = std::make_shared<NetHandler>(std::move(handler));
    loop.setHandler(MsgNetwork, [shared](uintptr_t wparam, intptr_t) -> intptr_t {
        std::shared_ptr<Delivery> d;
        {
            DeliveryTable& table = deliveries();
            std::lock_guard lock(table.mutex);
            auto it = table.entries.find(uint64_t(wparam));
            // Fails once the receiver thread has released the delivery.
            if (it != table.entries.end()) d = it->second.lock();
        }
        if (!d) return 0;
        NetEndpoint::Receiver& r = *d->receiver;
        {
            std::lock_guard lock(r.mutex);
            // A delivery already taken by readThroughReceiver, already dropped, or belonging to a
            // stopping receiver is ignored and 0 returned.
            if (d->state != DeliveryWaiting || r.stop) return 0;
            d->state = DeliveryInHandler;
            // Recorded so that stopReceiver called from inside this handler detaches instead of
            // joining a thread that waits on this very handler.
            d->handlerThread = std::this_thread::get_id();
        }
        NetEndpoint* endpoint = r.endpoint;
        // The sender becomes the peer before the handler runs, so reply inside the handler answers
        // it.
        endpoint->setPeerAddress(d->from);
        if (*shared) (*shared)({endpoint, d->data.data(), int(d->data.size()), d->from});
        std::lock_guard lock(r.mutex);
        // Marked handled even when no handler is set, which releases the receiver thread.
        d->state = DeliveryHandled;
        r.changed.notify_all();
        return 1;
    });
}

// close stops the receiver before the socket is closed.
NetEndpoint::~NetEndpoint() {
    close();
}

// Interface lists are re-read whenever a socket is made, for isFromSelf and broadcast.
void NetEndpoint::readInterfaces() {
    own_ = ownAddresses();
    broadcasts_ = interfaceBroadcasts();
}

// Makes an unbound socket for sending, and the system picks its local port at the first send. A
// cached time-out of -1 forces the next setReadTimeout to apply.
bool NetEndpoint::ensureSocket() {
    if (fd_ >= 0) return true;
    fd_ = newSocket();
    readTimeoutMs_ = -1;
    if (fd_ >= 0) readInterfaces();
    return fd_ >= 0;
}

// Any earlier socket and receiver are closed first. Returns 1 when bound to the port on every
// local address, or 0 when the socket could not be made or bound.
int NetEndpoint::open(uint16_t port) {
    close();
    int fd = newSocket();
    if (fd < 0) return 0;
    sockaddr_in local = toSockaddr({INADDR_ANY, port});
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return 0;
    }
    fd_ = fd;
    readTimeoutMs_ = -1;
    readInterfaces();
    return 1;
}

// 0 when there is no socket or its address can't be read.
uint16_t NetEndpoint::localPort() const {
    if (fd_ < 0) return 0;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

// Returns 1 only when the whole datagram was accepted, and 0 with no socket or a negative length.
int NetEndpoint::sendRaw(const NetAddress& to, const uint8_t* data, int length) {
    if (fd_ < 0 || length < 0) return 0;
    sockaddr_in dest = toSockaddr(to);
    ssize_t n = ::sendto(fd_, data, size_t(length), MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr*>(&dest), sizeof dest);
    return n == length ? 1 : 0;
}

int NetEndpoint::sendTo(uint32_t ip, uint16_t port, const uint8_t* data, int length) {
    if (!ensureSocket()) return 0;
    // Unless locked to a peer, each send makes the destination the reply address.
    if (!locked_) peer_ = {ip, port};
    return sendRaw({ip, port}, data, length);
}

int NetEndpoint::sendToText(std::string_view dotted, uint16_t port, const uint8_t* data,
                            int length) {
    uint32_t ip = 0;
    // Text that does not parse sends nothing and creates no socket.
    if (!parseDottedAddress(dotted, &ip)) return 0;
    return sendTo(ip, port, data, length);
}

// Broadcasting is enabled on every call, since the socket may be fresh. peer_ becomes the limited
// broadcast address, so a reply before any receive is broadcast too.
int NetEndpoint::broadcast(uint16_t port, const uint8_t* data, int length) {
    if (!ensureSocket()) return 0;
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (!locked_) peer_ = {INADDR_BROADCAST, port};
    int sent = sendRaw({INADDR_BROADCAST, port}, data, length);
    // Each interface's own broadcast address is also tried; the result is 1 when any send
    // succeeded.
    for (uint32_t ip : broadcasts_) sent |= sendRaw({ip, port}, data, length);
    return sent;
}

int NetEndpoint::reply(const uint8_t* data, int length) {
    // 0 when there is no socket or no peer address is known yet.
    if (fd_ < 0 || peer_.ip == 0) return 0;
    return sendRaw(peer_, data, length);
}

// Applied only when the value changes. Example: 1500 ms becomes 1 s and 500000 µs, and 0 means a
// read may block without limit.
bool NetEndpoint::setReadTimeout(int ms) {
    if (ms == readTimeoutMs_) return true;
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
    readTimeoutMs_ = ms;
    return true;
}

// Returns the bytes copied (at most capacity), 0 on time-out, or -1 on error or with no socket. A
// negative time-out waits without limit, and 0 reads once without waiting.
int NetEndpoint::receive(uint8_t* buffer, int capacity, int timeoutMs, NetAddress* fromOut) {
    if (fd_ < 0 || capacity <= 0) return -1;
    const bool unlimited = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    // A peer that answers at once is read without sleeping (see BriefPoll).
    bool polling = timeoutMs != 0 && poll_.start();
    for (;;) {
        // One blocking read with the socket's read time-out (0: no limit),
        // set only when it changes: a transfer reads with the same one.
        const int wait = remainingMs(deadline, unlimited);
        int flags = 0;
        // While poll_ says to keep polling, reads don't wait. Otherwise the socket time-out is set
        // to the time left. Example: 150 ms left sets 150 ms, and unlimited sets 0 (no limit).
        if (wait == 0 || polling)
            flags = MSG_DONTWAIT;
        else if (!setReadTimeout(wait < 0 ? 0 : wait))
            return -1;
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        ssize_t n = ::recvfrom(fd_, buffer, size_t(capacity), flags | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (polling) {
                    polling = poll_.again();
                    continue;
                }
                // A read that timed out after the last of the time, or a single zero-wait read
                // that found nothing, ends with 0.
                if (wait == 0 || remainingMs(deadline, unlimited) == 0) {
                    poll_.finish(false);
                    return 0;
                }
                continue;
            }
            // An error queued by an ICMP answer, or a signal: read on.
            if (errno == ECONNREFUSED || errno == EINTR) {
                if (remainingMs(deadline, unlimited) == 0) return 0;
                continue;
            }
            return -1;
        }
        if (n == 0) continue;  // an empty datagram carries nothing
        const NetAddress from = fromSockaddr(sender);
        if (locked_ && from != lockedPeer_) continue;  // not our peer: dropped
        // peer_ follows every accepted sender, so reply answers the datagram just read.
        peer_ = from;
        if (fromOut) *fromOut = from;
        poll_.finish(polling);
        // With MSG_TRUNC, n can exceed capacity; the result is capped and the rest of the datagram
        // is lost.
        return n < capacity ? int(n) : capacity;
    }
}

// The lock is set on both the endpoint and a running receiver, under its mutex, so both read paths
// filter. close clears it.
void NetEndpoint::lockToPeer(const NetAddress& peer) {
    locked_ = true;
    lockedPeer_ = peer;
    peer_ = peer;
    if (receiver_) {
        std::lock_guard lock(receiver_->mutex);
        receiver_->locked = true;
        receiver_->lockedPeer = peer;
    }
}

// An existing socket is used whatever its port; only without one is the port opened. Without an
// eventfd or a thread, no receiver is kept.
void NetEndpoint::startReceiver(uint16_t port, WindowLoop& window) {
    if (receiver_) return;
    if (fd_ < 0 && !open(port)) return;
    auto r = std::make_shared<Receiver>();
    r->fd = fd_;
    r->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (r->wakeFd < 0) return;
    r->window = &window;
    r->endpoint = this;
    r->locked = locked_;
    r->lockedPeer = lockedPeer_;
    // Set before the thread starts, so receiverState reports running as soon as this returns.
    r->running = true;
    try {
        r->thread = std::thread([r] { r->run(r); });
    } catch (const std::exception&) {
        return;
    }
    receiver_ = std::move(r);
}

// receiver_ is emptied first, so any call made during the stop sees no receiver.
void NetEndpoint::stopReceiver() {
    std::shared_ptr<Receiver> r = std::move(receiver_);
    if (!r) return;
    bool fromOwnHandler = false;
    {
        std::lock_guard lock(r->mutex);
        r->stop = true;
        if (r->delivery) {
            // A delivery not yet picked up is dropped, so its queued message does nothing.
            if (r->delivery->state == DeliveryWaiting) r->delivery->state = DeliveryDropped;
            fromOwnHandler = r->delivery->state == DeliveryInHandler &&
                             r->delivery->handlerThread == std::this_thread::get_id();
        }
        r->changed.notify_all();
    }
    // Wakes the thread's poll so it sees stop.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(r->wakeFd, &one, sizeof one);
    // The thread waits for the handler this thread is running: it leaves by
    // itself when the handler returns, touching only its shared state.
    if (fromOwnHandler)
        r->thread.detach();
    else
        r->thread.join();
}

// A receiver whose thread already ended shows as stopped.
int NetEndpoint::receiverState() const {
    if (!receiver_) return ReceiverStopped;
    std::lock_guard lock(receiver_->mutex);
    if (receiver_->stop) return ReceiverStopping;
    return receiver_->running ? ReceiverRunning : ReceiverStopped;
}

// For window-thread code that needs the next datagram while the receiver runs. Returns the bytes
// copied, or 0 with no receiver, while stopping or on time-out, where a negative time-out waits 0
// ms. The sender becomes peer_.
int NetEndpoint::readThroughReceiver(uint8_t* buffer, int capacity, int timeoutMs) {
    std::shared_ptr<Receiver> r = receiver_;
    if (!r || capacity <= 0) return 0;
    std::unique_lock lock(r->mutex);
    if (r->stop || !r->running) return 0;
    // A datagram already on its way to the window is the next one.
    if (r->delivery && r->delivery->state == DeliveryWaiting) {
        // Marking it dropped makes the posted message do nothing and ends the thread's wait for
        // it.
        std::shared_ptr<Delivery> d = r->delivery;
        d->state = DeliveryDropped;
        r->changed.notify_all();
        int n = int(d->data.size()) < capacity ? int(d->data.size()) : capacity;
        std::memcpy(buffer, d->data.data(), size_t(n));
        peer_ = d->from;
        return n;
    }
    // Otherwise the buffer is registered, and run fills it under the mutex and notifies.
    r->pendingBuffer = buffer;
    r->pendingCapacity = capacity;
    r->pendingDone = false;
    r->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                        [&] { return r->pendingDone || r->stop; });
    // Cleared in every case, so the thread never writes into the buffer after this returns.
    r->pendingBuffer = nullptr;
    if (!r->pendingDone) return 0;
    r->pendingDone = false;
    peer_ = r->pendingFrom;
    return r->pendingLength;
}

// Compares the last sender's IP with this machine's interface addresses; the port is ignored.
int NetEndpoint::isFromSelf() {
    for (uint32_t ip : own_)
        if (ip == peer_.ip) return 1;
    return 0;
}

// The receiver stops before the socket closes. The lock, peer and interface lists are cleared, so
// a reopened socket starts unlocked.
void NetEndpoint::close() {
    stopReceiver();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    peer_ = {};
    locked_ = false;
    lockedPeer_ = {};
    own_.clear();
    broadcasts_.clear();
}

namespace {

// Only IPv4 entries are offered to take, which decides and yields an address in host order.
// Duplicates are skipped, first-seen order is kept, and the list is empty when getifaddrs fails.
template <typename Take>
std::vector<uint32_t> walkInterfaces(Take take) {
    std::vector<uint32_t> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        uint32_t ip = 0;
        if (take(*i, &ip)) {
            bool seen = false;
            for (uint32_t o : out) seen = seen || o == ip;
            if (!seen) out.push_back(ip);
        }
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace

// Every IPv4 interface address, whether up or not.
std::vector<uint32_t> ownAddresses() {
    return walkInterfaces([](const ifaddrs& i, uint32_t* ip) {
        *ip = ntohl(reinterpret_cast<const sockaddr_in*>(i.ifa_addr)->sin_addr.s_addr);
        return true;
    });
}

// Only interfaces that are up and have an IPv4 broadcast address count.
std::vector<uint32_t> interfaceBroadcasts() {
    return walkInterfaces([](const ifaddrs& i, uint32_t* ip) {
        if (!(i.ifa_flags & IFF_UP) || !(i.ifa_flags & IFF_BROADCAST) || !i.ifa_broadaddr ||
            i.ifa_broadaddr->sa_family != AF_INET)
            return false;
        *ip = ntohl(reinterpret_cast<const sockaddr_in*>(i.ifa_broadaddr)->sin_addr.s_addr);
        // 0 and the limited broadcast address are left out; broadcast already sends to the latter.
        return *ip != 0 && *ip != INADDR_BROADCAST;
    });
}

std::string dottedAddress(uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

// Each group needs 1 to 3 digits and a value up to 255, and leading zeros are accepted, so "010"
// is 10. Example: " 10 . 0.1.5\r" gives 0x0A000105. On failure *ip is left unchanged.
bool parseDottedAddress(std::string_view text, uint32_t* ip) {
    // Blanks may surround the groups (as the settings file allows), and a
    // carriage return may end the text.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = 0;
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        while (i < text.size() && blank(text[i])) ++i;
        int digits = 0;
        uint32_t group = 0;
        // Reading up to four digits lets the check below reject a four-digit group.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            group = group * 10 + uint32_t(text[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || group > 255) return false;
        value = value << 8 | group;
        while (i < text.size() && blank(text[i])) ++i;
        if (part < 3) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    // Only one carriage return may follow; any other trailing text fails the parse.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i != text.size()) return false;
    *ip = value;
    return true;
}

}  // namespace bx::remote
