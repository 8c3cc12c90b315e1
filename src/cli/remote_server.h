// The server role on the command line (download --remote, firmware update
// --remote): the client found by name or address, connected, its
// programmer attached (-d chooses among several), the data sent and the
// client followed to its job's end, then disconnected. The texts go to the
// command's report on stderr.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/job_report.h"
#include "remote/peer_messages.h"
#include "remote/server_session.h"

namespace bx::cli {

class RemoteServer {
  public:
    // command: "download" or "firmware update", for the error lines;
    // selector: -d (empty: the client must have exactly one programmer).
    // SIGINT and SIGTERM end the waits (the client is told) while it lives.
    RemoteServer(const char* command, JobReport& report, std::string selector,
                 remote::ServerTimes times = {});
    ~RemoteServer();
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    // Finds and connects the client, attaches the programmer chosen by the
    // selector. 0, or the exit status after the reason was printed.
    int open(const std::string& target, remote::DeviceId* id);
    // Sends data as jobType (179, 180) and follows the client; the exit
    // status (0 only when the client's programmer succeeded). Disconnects.
    int send(uint32_t jobType, std::vector<uint8_t>&& data);
    remote::ServerSession& session() { return session_; }

  private:
    int fail(const std::string& why);

    struct sigaction oldInt_ {
    }, oldTerm_{};
    const char* command_;
    JobReport& report_;
    std::string selector_;
    remote::ServerSession session_;
};

}  // namespace bx::cli
