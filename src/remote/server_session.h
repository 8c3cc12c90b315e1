// The server's side of a remote session without a window: find a client by
// name, connect (request, accept, echo), attach the client's programmer,
// send a sealed project (job 180) or firmware package (job 179) and follow
// the client's progress, log and job end, then disconnect. Everything runs
// on the calling thread with the endpoints read directly; what the operator
// should see goes through the hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/discovery.h"
#include "remote/net_endpoint.h"
#include "remote/peer_messages.h"

namespace bx::remote {

// How long each step waits (real time).
struct ServerTimes {
    int acceptMs = 60000;  // the client's answer to the connect request
    int answerMs = 5000;   // each answer of the attach exchange
    int verdictMs = 5000;  // the client's verdict on the data it received
    // The client's job end after the verdict; every progress or log line
    // from the client starts the wait again.
    int jobEndMs = 60000;
    // A firmware update: after the package job, the client's report that
    // the programmer came back with the new firmware (its whole update is
    // limited to 30 s).
    int updateMs = 35000;
};

enum ServerResult : int {
    ServerOk = 0,
    ServerNoSocket,        // the session port (7731) or a socket could not be had
    ServerRefused,         // the client's operator (or its address filter) refused
    ServerNoAnswer,        // no answer to the connect request
    ServerNoProgrammer,    // the client has no programmer
    ServerNoChoice,        // several programmers and none chosen (the chooser's reason)
    ServerAttachFailed,    // no or a wrong answer while attaching
    ServerSendFailed,      // the transfer did not get through
    ServerUnusable,        // verdict 200: the client could not use the data
    ServerUnserved,        // verdict 251: the client does not serve this transfer
    ServerNoVerdict,       // no verdict after the data
    ServerTimedOut,        // no job end within jobEndMs
    ServerFailedOnClient,  // the client's job ended without its success text
    ServerDisconnected,    // the client ended the session
    ServerProgrammerGone,  // the client's programmer went away
    ServerCancelled,       // the cancelled hook said so
};

// A sentence for the result, for the command line's last line.
const char* serverResultText(int result);

struct ServerHooks {
    // This side's own log texts (as the window logs them; may carry the
    // colour prefix).
    std::function<void(std::string_view)> log;
    // A LogText line of the client.
    std::function<void(std::string_view)> remoteLog;
    // A chat line of the client's operator.
    std::function<void(std::string_view)> chat;
    // Job messages (4 total, 5 progress, 12 text): of the send job, and the
    // client's forwarded progress.
    std::function<void(uintptr_t kind, intptr_t value)> job;
    // Several programmers at the client: the index to open, or -1 (then
    // *why says why).
    std::function<int(const std::vector<DeviceId>&, std::string* why)> choose;
    // Asked while waiting for the client (a few times a second): true ends
    // the wait (the operator interrupted).
    std::function<bool()> cancelled;
};

class ServerSession {
  public:
    explicit ServerSession(ServerHooks hooks, ServerTimes times = {});
    ~ServerSession();  // disconnects
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // Asks the client at client (its discovery address and port) to connect
    // and waits for its accept (which must come from the same IPv4 address)
    // or refusal. Binds the session port 7731.
    int connect(const NetAddress& client);
    // Opens a programmer on the client; *id receives its identification.
    int attach(DeviceId* id);
    // Tells the client the chip model chosen here.
    void sendModelName(std::string_view model);
    // Sends data as job 179 or 180 and follows the client until its job
    // ended. ServerOk only when the client's job reported success
    // ("操作成功!!") before it ended, and for a firmware update only once the
    // client found its programmer again ("固件升级完成!!").
    int transfer(uint32_t jobType, std::vector<uint8_t>&& data);
    // Sends Disconnect (when connected) and closes the endpoints.
    void disconnect();

    bool connected() const { return connected_; }
    NetAddress clientSession() const { return peer_; }
    // The chooser's reason for ServerNoChoice.
    const std::string& choiceProblem() const { return choiceProblem_; }

  private:
    using Want = std::function<bool(const PeerMessage&)>;
    // Reads the session endpoint until a message that want takes arrives
    // (returned), the wait (ms, restarted by the client's progress and log
    // when restartOnNews) runs out, or the session ends. Progress, log,
    // chat, detach and disconnect are handled on the way.
    std::optional<PeerMessage> await(int waitMs, const Want& want, bool restartOnNews = false);
    bool cancelled();
    void log(std::string_view text);
    void send(const Bytes& frame);

    ServerHooks hooks_;
    ServerTimes times_;
    NetEndpoint request_;  // sends the connect request, gets the refusal
    NetEndpoint session_;  // port 7731, locked to the client once accepted
    NetAddress peer_;
    bool connected_ = false;
    bool peerLeft_ = false;
    bool programmerGone_ = false;
    bool clientSucceeded_ = false;
    bool clientFailed_ = false;
    bool updateCompleted_ = false;  // "固件升级完成!!" from the client
    bool updateFailed_ = false;     // "固件升级失败!!"
    bool cancelled_ = false;
    std::string choiceProblem_;
};

// Searches as the remote button does (a broadcast every 5 s) until a client
// named name answered or announced itself, then a second longer for others
// of the same name; at most seconds in all, and not after cancelled says so.
// The clients with that name.
std::vector<FoundClient> findClientsNamed(std::string_view name, int seconds,
                                          const std::function<void(std::string_view)>& log,
                                          const std::function<bool()>& cancelled = {});

}  // namespace bx::remote
