// Serves simulated programmers as the path family of Parlink finds them: one
// listening SEQPACKET socket per programmer in the device directory, named
// prog-000, prog-001, ... (the first numbers nobody else listens on). One
// accepted connection is one open device. A programmer is open to one host at
// a time: while a connection is open, further connections are accepted and
// closed at once, so a second program sees the device as held by another
// program and leaves it out of its list.
//
// One thread serves all programmers. The methods may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/programmer_config.h"
#include "sim/programmer_core.h"

namespace bx::sim {

class SocketSimulator {
  public:
    SocketSimulator();
    ~SocketSimulator();
    SocketSimulator(const SocketSimulator&) = delete;
    SocketSimulator& operator=(const SocketSimulator&) = delete;

    // Creates dir (when missing) and one socket per programmer, and starts
    // serving. A programmer whose unique id is all zero gets defaultUniqueId
    // of its socket number + 1. False with *error when something failed.
    bool start(const std::string& dir, const std::vector<ProgrammerConfig>& programmers,
               std::string* error);
    // Closes every connection and removes the socket files.
    void stop();

    int count() const;
    std::string socketPath(int index) const;
    // Runs fn on the programmer's state (under the simulator's lock).
    void withCore(int index, const std::function<void(ProgrammerCore&)>& fn);
    void setFaults(int index, const Faults& faults);
    // Ends the connection, removes the socket and comes back after awayMs
    // (with the configured rejoin identity, when there is one).
    void leaveBus(int index, uint32_t awayMs);
    bool onBus(int index) const;
    bool connected(int index) const;
    std::optional<ReceivedTransfer> lastTransfer(int index) const;

    // Called (on the serving thread) with one line per event and message.
    void setLog(std::function<void(const std::string&)> log);

    // Called on a connection's thread with each project a programmer accepts
    // (opened) and the programmer's id as text, before the verdict is sent,
    // so whatever the sink writes is in place when the host learns the outcome.
    using ProjectSink =
        std::function<void(const std::string& programmerId, const std::vector<uint8_t>& opened)>;
    void setProjectSink(ProjectSink sink);
    // The same for each firmware package a programmer accepts (opened).
    void setFirmwareSink(ProjectSink sink);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace bx::sim
