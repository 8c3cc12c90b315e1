// The remote session of the main window: the connect and disconnect
// handshakes (session_handshake.cpp), the server's share (session_server.cpp)
// and the client's (session_client.cpp), the chat box and the peer messages
// of an established session. Everything runs on the window thread; the
// datagrams come from the receivers of main_window_remote.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/discovery.h"
#include "remote/peer_messages.h"
#include "usb/parlink.h"

namespace bx::app {

class MainWindow;

enum SessionTimer : int {
    kTimerAcceptWait = 303,    // server: no answer to the connect request
    kTimerReceiveStart = 501,  // client: starts the receive job after the opening frame
    kTimerClientJob = 502,     // server: waits for the client's job end
    kTimerChoiceWait = 503,    // client: waits for the server's choice among programmers
};
// Posted by a connect request: the question is asked outside the datagram's handler.
constexpr unsigned kMsgAskAccept = 1136;
constexpr unsigned kAcceptWaitMs = 60000;
constexpr unsigned kReceiveStartMs = 10;
constexpr unsigned kClientJobMs = 60000;
constexpr unsigned kChoiceWaitMs = 30000;
constexpr int kEchoWaitMs = 3000;    // client: the server's echo of the accept
constexpr int kServerReadMs = 5000;  // server: the client's answer on the connect button
// Peer messages other than texts carry at most this many payload bytes.
constexpr size_t kMaxPeerPayload = 250;
// Programmers a client lists in one ProgrammerList (16 bytes each after the count).
constexpr int kMaxListedProgrammers = int((kMaxPeerPayload - 4) / 16);

struct SessionState {
    // Server, while connecting: the chosen client.
    std::optional<remote::FoundClient> kept;
    std::string peerName;          // server: the client's name, the label of its chat lines
    uint32_t serverIp = 0;         // client: the server of the session
    bool askingAccept = false;     // a connect request is being answered
    remote::NetAddress requester;  // ... from this PC
    // The network job in progress: 177/178 client receiving, 179/180 server sending.
    uint32_t remoteJobType = 0;
    // Client: what the last receive job brought, and what to do at its end.
    std::vector<uint8_t> remoteData;
    int32_t remoteDataLength = 0;
    bool receivedGood = false;  // the receive job succeeded and its check passed
    uint16_t lastVerdict = 0;   // answers a repeated closing frame of the last transfer
    // Client: several programmers listed, waiting for the server's choice.
    DevNode* choiceList = nullptr;
    int choiceCount = 0;
    bool localJob = false;             // client: a job the session started on the programmer runs
    bool releasePortWhenIdle = false;  // the session ended while the programmer was in use
};

// Constructor: the hooks of the main window and the remote layer.
void installSession(MainWindow& window);
// Destructor: timers stopped, a pending device list given back.
void stopSession(MainWindow& window);

// --- Peer messages of an established session ---
// Sends one frame on the session endpoint to the peer. Nothing (0) outside
// a session (remoteState below 3), without a session socket, or when the
// payload exceeds kMaxPeerPayload and the frame is not a text.
int sendPeerFrame(MainWindow& window, const remote::Bytes& frame, bool text = false);
int sendPeerMessage(MainWindow& window, remote::PeerKind kind);
int sendPeerText(MainWindow& window, remote::PeerKind kind, std::string_view text);
int sendPeerNumber(MainWindow& window, remote::PeerKind kind, uint32_t value);

// --- Shared between the session's files ---
// The chat box (send group 1078, edit 1005, button 1077) shown with the log
// shrunk, or hidden with the log stretched over its place.
void showChatBox(MainWindow& window, bool on);
// The session ends here: `tellPeer` sends Disconnect first; `text` is logged.
void endSession(MainWindow& window, bool tellPeer, std::string_view text);
// Closes the local programmer (client), unless a job or an update still
// uses it: then it is closed once they are over.
void releaseClientPort(MainWindow& window);
// The locally chosen model back in the model label.
void restoreModelLabel(MainWindow& window);

// Server role: a session datagram, and the connect button.
void serverDatagram(MainWindow& window, const uint8_t* data, int length);
void serverConnect(MainWindow& window);
// The client's programmer is no longer the server's: id, info line, blinking.
void forgetClientProgrammer(MainWindow& window);
bool serverJobMessage(MainWindow& window, uintptr_t kind, intptr_t value);
bool serverSend(MainWindow& window, std::vector<uint8_t>&& data, uint32_t jobType);

// Client role: a session datagram, job messages, the presence watch.
void clientDatagram(MainWindow& window, const uint8_t* data, int length);
bool clientJobMessage(MainWindow& window, uintptr_t kind, intptr_t value);
void clientProgrammerGone(MainWindow& window);
void clientIdleTick(MainWindow& window);  // every presence tick
void installClientUpdateForwarding(MainWindow& window);
void dropChoiceList(MainWindow& window);

}  // namespace bx::app
