// A network transfer job 180 of 1 MiB from one UDP endpoint to another on
// loopback, received by a job 178 that answers with its verdict, against a
// bare UDP stop-and-wait exchange of the same frames and sizes between two
// threads (opening, size, 1012-byte pieces in 1024-byte datagrams, each
// answered by a 12-byte acknowledgement; closing and verdict). Both jobs'
// window messages are handled on the jobs' own threads, so the ratio measures
// what the endpoint, the link and the stream procedures add. Prints the
// median times of the runs and their ratio (goal: at most 1.25); exit status
// 1 when the goal is missed.
//
//   net_job_bench [--runs N]
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "link/frames.h"
#include "link/job_messages.h"
#include "link/jobs.h"
#include "link/programmer_link.h"
#include "platform/window_loop.h"
#include "remote/net_endpoint.h"
#include "remote/net_job.h"
#include "remote/peer_messages.h"

namespace {

using Clock = std::chrono::steady_clock;
using bx::remote::NetAddress;
using bx::remote::NetEndpoint;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr int kLength = 1 << 20;
constexpr int kPiece = 1012;
constexpr double kGoal = 1.25;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Handles every message on the sending thread.
class InlineLoop final : public bx::WindowLoop {
  public:
    std::function<void(uintptr_t kind)> onJob;
    void setHandler(unsigned, bx::MessageHandler) override {}
    intptr_t send(unsigned msg, uintptr_t kind, intptr_t) override {
        if (msg == bx::MsgJob && onJob) onJob(kind);
        return 0;
    }
    void post(unsigned msg, uintptr_t w, intptr_t l) override { send(msg, w, l); }
    void processPending() override {}
    void setTimer(int, unsigned, bx::TimerHandler) override {}
    void killTimer(int) override {}
    bool timerActive(int) const override { return false; }
    uint64_t tickMs() const override { return 0; }
    bool onWindowThread() const override { return true; }
};

// The job pair: returns the time, or a negative value on failure.
double runJobs(const std::vector<uint8_t>& data) {
    NetEndpoint server, client;
    if (!server.open(0) || !client.open(0)) return -1;
    server.lockToPeer({kLoopback, client.localPort()});
    client.lockToPeer({kLoopback, server.localPort()});
    InlineLoop serverLoop, clientLoop;
    bx::remote::NetJobContext serverJob, clientJob;
    std::vector<uint8_t> received;
    int32_t receivedLength = 0;
    bool sent = false, arrived = false;
    serverJob.endpoint = &server;
    serverJob.window = &serverLoop;
    serverJob.buffer = data;
    clientJob.endpoint = &client;
    clientJob.window = &clientLoop;
    clientJob.bufferSlot = &received;
    clientJob.lengthSlot = &receivedLength;
    serverLoop.onJob = [&](uintptr_t kind) { sent = sent || kind == bx::link::JobMsgSucceeded; };
    clientLoop.onJob = [&](uintptr_t kind) {
        if (kind != bx::link::JobMsgSucceeded) return;
        arrived = true;
        const auto verdict = bx::remote::encodePeer(bx::remote::PeerKind::VerdictGood);
        client.reply(verdict.data(), int(verdict.size()));
    };
    const auto start = Clock::now();
    auto serverLink = std::make_unique<bx::link::ProgrammerLink>();
    bx::remote::fillNetLink(*serverLink, serverJob, uint32_t(data.size()),
                            bx::link::JobSendProjectNet);
    std::thread serverThread([&] { bx::link::runJob(serverLoop, std::move(serverLink)); });
    // The client's window takes the opening, then its job reads the socket.
    uint8_t opening[64];
    client.receive(opening, sizeof opening, 5000);
    auto clientLink = std::make_unique<bx::link::ProgrammerLink>();
    bx::remote::fillNetLink(*clientLink, clientJob, 0, bx::link::JobReceiveProject);
    std::thread clientThread([&] { bx::link::runJob(clientLoop, std::move(clientLink)); });
    serverThread.join();
    clientThread.join();
    const double ms = msSince(start);
    if (!sent || !arrived || received != data) return -1;
    return ms;
}

int udpSocket(uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(kLoopback);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    *port = ntohs(local.sin_port);
    return fd;
}

void connectTo(int fd, uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(kLoopback);
    ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
}

// The same exchange on bare sockets: each frame waits for its answer.
double runBare(const std::vector<uint8_t>& data) {
    uint16_t portA = 0, portB = 0;
    int a = udpSocket(&portA), b = udpSocket(&portB);
    connectTo(a, portB);
    connectTo(b, portA);
    std::vector<uint8_t> received;
    const int pieces = (int(data.size()) + kPiece - 1) / kPiece;
    const auto start = Clock::now();
    std::thread receiver([&] {
        uint8_t frame[1024];
        uint8_t ack[12] = {12, 0, 6, 0, 253, 0};
        // opening, size, pieces, closing: each answered.
        for (int i = 0; i < pieces + 3; ++i) {
            ssize_t n = ::recv(b, frame, sizeof frame, 0);
            if (i >= 2 && i < pieces + 2 && n > 12)
                received.insert(received.end(), frame + 12, frame + n);
            ::send(b, ack, sizeof ack, 0);
        }
        uint8_t verdict[8] = {8, 0, 6, 0, 199, 0, 0, 0};
        ::send(b, verdict, sizeof verdict, 0);
    });
    uint8_t frame[1024] = {};
    uint8_t reply[16];
    auto exchange = [&](const uint8_t* payload, int n) {
        if (n) std::memcpy(frame + 12, payload, size_t(n));
        ::send(a, frame, size_t(12 + n), 0);
        ::recv(a, reply, sizeof reply, 0);
    };
    exchange(nullptr, 0);
    exchange(data.data(), 4);
    for (int i = 0; i < pieces; ++i) {
        const int n = std::min(kPiece, int(data.size()) - i * kPiece);
        exchange(data.data() + size_t(i) * kPiece, n);
    }
    exchange(nullptr, 0);
    ::recv(a, reply, sizeof reply, 0);  // the verdict
    receiver.join();
    const double ms = msSince(start);
    ::close(a);
    ::close(b);
    return received == data ? ms : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: net_job_bench [--runs N]\n");
            return 2;
        }
    }
    std::vector<uint8_t> data(kLength);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + (i >> 9));
    std::vector<double> jobs, bare;
    for (int r = 0; r < runs; ++r) {
        const double j = runJobs(data);
        const double b = runBare(data);
        if (j < 0 || b < 0) {
            std::fprintf(stderr, "net_job_bench: run %d failed (%s)\n", r + 1,
                         j < 0 ? "job" : "bare exchange");
            return 1;
        }
        jobs.push_back(j);
        bare.push_back(b);
    }
    const double j = median(jobs), b = median(bare);
    const double ratio = j / b;
    std::printf("job 180 of 1 MiB over UDP:      %8.1f ms (median of %d)\n", j, runs);
    std::printf("bare UDP stop-and-wait, same:   %8.1f ms\n", b);
    std::printf("ratio %.2f (goal at most %.2f): %s\n", ratio, kGoal,
                ratio <= kGoal ? "met" : "MISSED");
    return ratio <= kGoal ? 0 : 1;
}
