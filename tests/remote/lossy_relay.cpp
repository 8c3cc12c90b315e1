/*
 * Relays UDP datagrams between two endpoints through a pair of loopback sockets, dropping or
 * duplicating each one by seeded chance. The constructor binds both sockets on system-chosen ports
 * and starts a thread running run(), which polls both sockets and forwards each datagram out
 * through the other socket. chances() holds the only per-datagram state: a copy count per
 * direction and hash of the bytes. The destructor sets stop_, joins the thread, then closes both
 * sockets.
 */
#include "lossy_relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace bx::remote::test {

namespace {

// Port 0 lets the system pick a free port; getsockname reads it back so the endpoints know where
// to send.
int boundSocket(uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    *port = ntohs(local.sin_port);
    return fd;
}

void sendTo(int fd, const NetAddress& to, const uint8_t* data, size_t n) {
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_port = htons(to.port);
    dest.sin_addr.s_addr = htonl(to.ip);
    ::sendto(fd, data, n, 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest);
}

}  // namespace

LossyRelay::LossyRelay(NetAddress a, NetAddress b, double loss, double duplication, uint32_t seed)
    : a_(a), b_(b), loss_(loss), duplication_(duplication), seed_(seed) {
    socketA_ = boundSocket(&portA_);
    socketB_ = boundSocket(&portB_);
    thread_ = std::thread([this] { run(); });
}

LossyRelay::~LossyRelay() {
    stop_ = true;
    thread_.join();
    ::close(socketA_);
    ::close(socketB_);
}

// The copy count is part of the seed, so a retransmission of identical bytes draws fresh chances
// instead of sharing the first copy's fate. For example, the third copy from side 0 seeds with
// copy 3. The first draw decides loss and the second decides duplication.
std::pair<double, double> LossyRelay::chances(int side, const uint8_t* data, size_t n) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the bytes
    for (size_t i = 0; i < n; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    const uint32_t copy = ++copies_[{side, hash}];
    std::seed_seq seq{seed_, uint32_t(side), uint32_t(hash), uint32_t(hash >> 32), copy};
    std::mt19937 random(seq);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const double first = chance(random);
    return {first, chance(random)};
}

void LossyRelay::run() {
    uint8_t buffer[65536];
    while (!stop_) {
        pollfd fds[2] = {{socketA_, POLLIN, 0}, {socketB_, POLLIN, 0}};
        // The 20 ms poll time-out bounds how long the destructor's join waits after stop_ is set.
        if (::poll(fds, 2, 20) <= 0) continue;
        for (int side = 0; side < 2; ++side) {
            if (!(fds[side].revents & POLLIN)) continue;
            ssize_t n = ::recv(fds[side].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) continue;
            // From a out through b's socket, and the other way.
            const int out = side == 0 ? socketB_ : socketA_;
            // Side 0 is socketA_, where a sends, so its datagrams leave through socketB_ and b
            // sees the relay's B port as their sender.
            const NetAddress& to = side == 0 ? b_ : a_;
            const auto [lose, duplicate] = chances(side, buffer, size_t(n));
            if (lose < loss_) {
                ++dropped_;
                continue;
            }
            sendTo(out, to, buffer, size_t(n));
            if (duplicate < duplication_) {
                ++duplicated_;
                sendTo(out, to, buffer, size_t(n));
            }
        }
    }
}

}  // namespace bx::remote::test
