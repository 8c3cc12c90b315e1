/*
 * Models a download job as a fixed sequence of host messages and replies, then times that sequence
 * over a local sequenced-packet socket pair. downloadExchanges produces the list. timePingPong
 * replays it: the calling thread sends and a second thread answers, and the second thread checks
 * the sealed project at the step that expects two replies. median reduces repeated timings to one
 * figure.
 */
#include "ping_pong.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "link/frames.h"
#include "sim/receive_check.h"

namespace bx::bench {

std::vector<Exchange> downloadExchanges(size_t length, size_t piece) {
    std::vector<Exchange> out = {{1 + 8, 1}, {1 + 4, 1}};
    // Each piece adds its size plus the channel byte, so a length of 10 in pieces of 4 gives sends
    // of 5, 5 and 3.
    for (size_t sent = 0; sent < length; sent += piece)
        out.push_back({1 + std::min(length - sent, piece), 1});
    out.push_back({1 + 8, 2});  // closing 249, then the verdict
    return out;
}

double timePingPong(const std::vector<Exchange>& exchanges, const uint8_t* id,
                    const std::vector<uint8_t>& sealed) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    std::atomic<bool> accepted{true};
    std::thread peer([&] {
        std::vector<uint8_t> in(1 + 65536), reply(1 + 8, 0);
        for (const Exchange& e : exchanges) {
            if (recv(fds[1], in.data(), in.size(), 0) <= 0) return;
            if (e.replies == 2 &&
                sim::checkReceived(id, link::JobDownload, sealed).verdict != sim::VerdictAccepted) {
                accepted = false;
                // Shutting down gives the host's blocking recv an end of stream, so the timing
                // loop finishes instead of waiting for replies that never come.
                shutdown(fds[1], SHUT_RDWR);
                return;
            }
            for (int r = 0; r < e.replies; ++r)
                send(fds[1], reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    });
    std::vector<uint8_t> out(1 + 65536, 0x5A), in(1 + 65536);
    const auto start = std::chrono::steady_clock::now();
    for (const Exchange& e : exchanges) {
        send(fds[0], out.data(), e.sent, MSG_NOSIGNAL);
        for (int r = 0; r < e.replies; ++r) recv(fds[0], in.data(), in.size(), 0);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    peer.join();
    close(fds[0]);
    close(fds[1]);
    return accepted ? ms : -1;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bx::bench
