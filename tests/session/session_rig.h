// Two main windows in a remote session, each in its own network namespace
// on a thread of its own: the server (no programmers) and the client (the
// simulated programmers). Each window thread keeps handling its messages in
// real time and moves its virtual clock along, so either side may block in a
// read while the other answers; the test runs closures on a window's thread
// between rounds. A third namespace is left for a PC that forges datagrams.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "download_rig.h"
#include "netlab.h"
#include "remote/net_endpoint.h"
#include "remote/peer_messages.h"

namespace bx::app::test {

// One PC: a thread in its namespace that owns the window and keeps it going.
class SessionPc {
  public:
    SessionPc(const remote::test::NetLab& lab, int peer);
    ~SessionPc();

    // Runs fn on the window's thread between rounds and waits for it.
    void run(const std::function<void()>& fn);
    // The same without waiting; the result tells when it is done.
    std::future<void> start(const std::function<void()>& fn);
    // Polls pred on the window's thread until it holds (real time).
    bool waitFor(const std::function<bool()>& pred, unsigned timeoutMs = 10000);

    DownloadRig& rig() { return *rig_; }
    MainWindow& window() { return rig_->window(); }
    ui::HeadlessDialog& dialog() { return rig_->dialog(); }
    HeadlessLoop& loop() { return rig_->loop; }
    // Log lines as logged (colour prefix kept, no stamps), read on the window thread.
    std::vector<std::string> lines();
    bool logged(const std::string& line);
    int remoteState();

    // Stops the clock's automatic advance (a test then advances it itself).
    std::atomic<bool> autoAdvance{true};

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::packaged_task<void()>> tasks_;
    bool stop_ = false;
    bool ready_ = false;
    std::unique_ptr<DownloadRig> rig_;
    std::thread thread_;
};

class SessionLab {
  public:
    // clientProgrammers: the simulated programmers behind the client.
    explicit SessionLab(std::vector<sim::ProgrammerConfig> clientProgrammers);

    bool ok() const { return lab.ok(); }
    const std::string& why() const { return lab.why(); }

    // The server searches, picks the client, the client's operator answers
    // `accept` to the question (unless `answered` is false: the client's
    // own box handler answers). True when both ended in the session.
    bool connect(bool accept = true, bool answered = true);
    // The server's remote button, then until the list shows `rows` rows
    // (one row, the client's name in a column: *row gets its index).
    bool search(int rows = 1);
    // The list window's choice: the row selected, then "确认".
    void choose(int row = 0);
    // `from`'s remote button answered with Yes: both sides end the session.
    void disconnectFrom(SessionPc& from);
    // The server's connect button (the client's programmer chosen with
    // selectIndex when it lists several).
    void attach(int selectIndex = 0);
    // The server chooses a model (the client's label follows).
    void chooseModel(const std::string& model);

    // Sends a forged frame from the third namespace to peer's address:port.
    void forge(int peer, uint16_t port, const remote::Bytes& frame);
    uint16_t clientSessionPort();

    remote::test::NetLab lab{3};
    std::unique_ptr<SessionPc> server, client;
    remote::NetEndpoint forger;
};

constexpr int kServerPeer = 0, kClientPeer = 1, kForgerPeer = 2;

}  // namespace bx::app::test
