// Test support: one PC's share of a network transfer, with its window loop
// running on a thread of its own (as the main window's thread does). The
// server sends with job 180; the client does what the remote session does
// around a receive job: its session receiver takes the opening frame, stops,
// and starts job 178; on success it sends its verdict, and once the job has
// ended its receiver answers a repeated closing frame with the verdict again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_loop.h"
#include "remote/net_endpoint.h"
#include "remote/net_job.h"

namespace bx::remote::test {

using Bytes = std::vector<uint8_t>;

struct TransferPeer {
    // useLiteralProcedures: run the procedures as the original design has
    // them (literal_peer.h) instead of this program's.
    explicit TransferPeer(bool useLiteralProcedures = false);
    ~TransferPeer();

    // Runs fn on this PC's window thread and waits for it.
    void onWindow(const std::function<void()>& fn);
    // Client: waits for an opening frame on the endpoint (started receiver).
    void listenAsClient();
    // Server: sends data with job 180 to the endpoint's peer.
    void sendAsServer(const Bytes& data);
    // Waits until the job ended (and, for a client, a verdict went out).
    bool waitEnded(unsigned timeoutMs);

    NetEndpoint endpoint;
    NetJobContext context;
    bool literal = false;
    // Window-thread state, read by the test once the job ended.
    Bytes received;
    int32_t receivedLength = 0;
    std::vector<uintptr_t> kinds;
    std::vector<std::string> texts;
    std::atomic<bool> ended{false};
    bool jobStarted = false;
    int verdicts = 0;
    int succeeded() const;
    int failed() const;

  private:
    void startLiteral(uint32_t jobType, uint32_t length);
    intptr_t onJobMessage(uintptr_t kind, intptr_t value);
    void sendVerdict();

    HeadlessLoop* loop_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    std::thread thread_;
    std::thread literalThread_;
};

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bx::remote::test
