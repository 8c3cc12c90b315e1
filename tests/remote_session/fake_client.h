// Test support: a scripted client of a remote session in a peer's network
// namespace. It answers a connect request (accept, refuse or nothing),
// lists its programmers, takes the server's choice, receives a transfer,
// checks it for the chosen programmer and then plays the client's job:
// progress, the success or failure text and the job's end, as told.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "netlab.h"
#include "remote/net_endpoint.h"
#include "remote/peer_messages.h"

namespace bx::remote::test {

// The identification of the n-th programmer of a scripted client: twelve
// bytes counting up from 0x50 + 7 n, and firmware version bytes.
inline DeviceId programmer(uint8_t n) {
    DeviceId id{};
    for (int i = 0; i < 12; ++i) id[size_t(i)] = uint8_t(0x50 + n * 7 + i);
    id[12] = 0x21;
    return id;
}

struct ClientScript {
    enum Answer { AcceptRequest, RefuseRequest, IgnoreRequest } answer = AcceptRequest;
    std::vector<DeviceId> programmers;
    bool succeed = true;             // the forwarded outcome of the client's job
    bool endJob = true;              // JobEnded after it (false: never)
    bool leaveAfterVerdict = false;  // Disconnect instead of running the job
    // A firmware update after its package job: the programmer comes back
    // with the new firmware (false: it does not).
    bool updateCompletes = true;
};

class FakeClient {
  public:
    FakeClient(const NetLab& lab, int peer, ClientScript script);
    ~FakeClient();
    FakeClient(const FakeClient&) = delete;
    FakeClient& operator=(const FakeClient&) = delete;

    // Waits until the session (or the refusal) is over; false after timeoutMs.
    bool waitDone(unsigned timeoutMs);

    // Seen by the client (read once waitDone returned true).
    std::string model;
    std::vector<uint8_t> received;
    uint32_t transferType = 0;           // the opening frame's job type
    int chosen = -1;                     // the programmer opened
    int verdict = 0;                     // what it answered the transfer
    std::atomic<bool> requested{false};  // a connect request arrived
    bool disconnected = false;           // the server's Disconnect arrived

  private:
    void run();
    void serve();
    void receiveTransfer(uint32_t type);

    ClientScript script_;
    NetEndpoint discovery_, session_;
    std::atomic<bool> stop_{false}, done_{false};
    std::thread thread_;
};

}  // namespace bx::remote::test
