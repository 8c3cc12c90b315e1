// The remote session's frame: the connect step after the list window, the
// handshake datagrams before a session (refusal, accept and its echo, the
// connect request, the deferred request on the next announcement), the
// remote button's cancel and disconnect, the end of a session, the chat box
// and the peer messages of an established session.
#include <chrono>
#include <thread>

#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "app/main_window_remote.h"
#include "app/main_window_session.h"
#include "app/remote_settings.h"
#include "app/server_settings_dialog.h"
#include "link/frames.h"

namespace bx::app {

using remote::Bytes;
using remote::NetAddress;
using remote::NetDatagram;
using remote::PeerKind;
using remote::PeerMessage;

namespace {

// A chat piece travels in one datagram the receiver takes (1024 bytes).
constexpr size_t kChatPieceBytes = size_t(remote::kMaxDatagram) - link::kCommandHeader - 1;

RemoteLayer& layer(MainWindow& w) {
    return *w.remoteLayer;
}

SessionState& session(MainWindow& w) {
    return w.remoteLayer->session;
}

void startBlinking(MainWindow& w) {
    w.loop().setTimer(kTimerRemoteBlink, kRemoteBlinkMs, [&w](int) { remoteBlinkTick(w); });
}

int sendOn(remote::NetEndpoint& e, uint32_t ip, uint16_t port, const Bytes& frame) {
    return e.sendTo(ip, port, frame.data(), int(frame.size()));
}

// A connection attempt of the server is over: back to idle.
void abandonAttempt(MainWindow& w) {
    session(w).kept.reset();
    w.loop().killTimer(kTimerAcceptWait);
    w.clientHasProgrammer = false;
    w.remoteState = RemoteIdle;
    w.searchCount = 0;
    layer(w).sessionEndpoint.close();
    w.refreshState();
}

void acceptTimeout(MainWindow& w) {
    w.loop().killTimer(kTimerAcceptWait);
    session(w).kept.reset();
    if (w.remoteState > RemoteWaitAccept) return;
    if (w.remoteState != RemoteIdle) w.logLine("远程客户端无反应...");
    abandonAttempt(w);
}

// The list window's choice: ask the chosen client to connect.
void connectStep(MainWindow& w, const remote::FoundClient& chosen, int entries) {
    RemoteLayer& r = layer(w);
    SessionState& s = session(w);
    w.searchCount = remote::kSearchOver;
    r.sessionEndpoint.close();
    r.sessionEndpoint.startReceiver(remote::kSessionPort, w.loop());
    if (!r.sessionEndpoint.hasSocket()) {
        // Port 7731 is taken (another program): no accept could arrive.
        w.remoteState = RemoteIdle;
        w.searchCount = 0;
        w.logLine("连接失败...");
        w.refreshState();
        return;
    }
    s.kept = chosen;
    s.peerName = chosen.name;
    if (entries > 1 && chosen.how == remote::kFoundByAnnounce) {
        // Its next announcement shows it listens: the request answers that.
        w.remoteState = RemoteWaitAnnounce;
    } else {
        // Straight to the client's own address, whoever spoke last.
        sendOn(r.discoveryEndpoint, chosen.address.ip, remote::kDiscoveryPort,
               remote::encodePeer(PeerKind::ConnectRequest));
        w.remoteState = RemoteWaitAccept;
    }
    w.logLine("等待远程客户接受连接...");
    w.loop().setTimer(kTimerAcceptWait, kAcceptWaitMs, [&w](int) { acceptTimeout(w); });
    startBlinking(w);
    w.refreshState();
}

// Server: the client accepted on the session endpoint.
void accepted(MainWindow& w, const NetDatagram& d) {
    RemoteLayer& r = layer(w);
    w.remoteState = RemoteServer;
    session(w).kept.reset();
    // From now on only the client's datagrams count.
    r.sessionEndpoint.lockToPeer(d.from);
    r.sessionEndpoint.reply(d.data, d.length);  // the echo completes the client's handshake
    w.loop().killTimer(kTimerAcceptWait);
    w.logLine("已连接远程客户端...");
    showChatBox(w, true);
    w.refreshState();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (w.chipSelected && w.chip.current)
        sendPeerText(w, PeerKind::ModelName, w.chip.current->modelName);
}

// Client: waits for the server's echo of the accept, from the server's
// session port only.
bool waitEcho(remote::NetEndpoint& e, uint32_t serverIp) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kEchoWaitMs);
    uint8_t buffer[100];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        NetAddress from;
        const int n = e.receive(buffer, int(sizeof buffer), int(left), &from);
        if (n < 0) return false;
        if (n == 0) continue;
        if (from.ip != serverIp || from.port != remote::kSessionPort) continue;
        std::optional<PeerMessage> m = remote::parsePeer(buffer, n);
        if (m && m->kind == PeerKind::Accept) return true;
    }
}

// Client side: another PC asks to drive this one's programmer. The question
// is asked once this datagram's handler has returned, so that the receiver
// goes on delivering while it is on screen.
void connectRequest(MainWindow& w, const NetAddress& from) {
    RemoteLayer& r = layer(w);
    SessionState& s = session(w);
    if (s.askingAccept) {
        // One question at a time: a second requester is refused, not queued.
        sendOn(r.discoveryEndpoint, from.ip, from.port, remote::encodePeer(PeerKind::Refuse));
        return;
    }
    if (w.searchCount != 0) {
        // The results of this PC's own search are dropped with its list.
        r.discovery->takeFound();
        if (r.listWindow) r.listWindow->setVisible(false);
    }
    w.remoteState = RemoteIdle;
    w.searchCount = 0;
    s.askingAccept = true;
    s.requester = from;
    w.loop().post(kMsgAskAccept, 0, 0);
}

void askAccept(MainWindow& w) {
    RemoteLayer& r = layer(w);
    SessionState& s = session(w);
    if (!s.askingAccept) return;
    const NetAddress from = s.requester;
    const Bytes refuse = remote::encodePeer(PeerKind::Refuse);
    bool yes = false;
    if (w.remoteState == RemoteIdle && w.searchCount == 0) {
        if (w.hooks.acceptConnect)
            yes = w.hooks.acceptConnect(from.ip);
        else
            yes = w.dialog().messageBox("远程主机请求连接, 是否同意?", "连接请求",
                                        ui::MessageBoxKind::YesNo) == ui::IdYes;
    }
    s.askingAccept = false;
    // The operator may have started something else meanwhile.
    if (w.remoteState != RemoteIdle || w.searchCount != 0) yes = false;
    if (!yes) {
        sendOn(r.discoveryEndpoint, from.ip, from.port, refuse);
        w.logLine("拒绝远程服务器连接...");
        return;
    }
    // A fresh unbound socket: the server learns its port from the accept.
    remote::NetEndpoint& e = r.sessionEndpoint;
    e.close();
    sendOn(e, from.ip, remote::kSessionPort, remote::encodePeer(PeerKind::Accept));
    if (!waitEcho(e, from.ip)) {
        w.logLine("服务器无响应...");
        e.close();
        return;
    }
    e.lockToPeer({from.ip, remote::kSessionPort});
    w.logLine("已连接远程服务器...");
    startBlinking(w);
    w.remoteState = RemoteClient;
    s.serverIp = from.ip;
    s.lastVerdict = 0;
    showChatBox(w, true);
    e.startReceiver(remote::kSessionPort, w.loop());
    w.refreshState();
}

// Datagrams before a session (remoteState 0-2).
void handshake(MainWindow& w, const NetDatagram& d, const PeerMessage& m) {
    RemoteLayer& r = layer(w);
    SessionState& s = session(w);
    switch (w.remoteState) {
        case RemoteWaitAccept:
            // Only the chosen client answers.
            if (!s.kept || d.from.ip != s.kept->address.ip) return;
            if (m.kind == PeerKind::Refuse && d.endpoint == &r.discoveryEndpoint) {
                w.logLine("远程客户端拒绝连接...");
                w.logLine("连接失败...");
                abandonAttempt(w);
            } else if (m.kind == PeerKind::Accept && d.endpoint == &r.sessionEndpoint) {
                accepted(w, d);
            }
            return;
        case RemoteWaitAnnounce:
            if (m.kind == PeerKind::Announce && d.endpoint == &r.discoveryEndpoint && s.kept &&
                d.from.ip == s.kept->address.ip &&
                remote::fitClientName(m.text()) == s.kept->name) {
                sendOn(r.discoveryEndpoint, d.from.ip, remote::kDiscoveryPort,
                       remote::encodePeer(PeerKind::ConnectRequest));
                w.remoteState = RemoteWaitAccept;
            }
            return;
        case RemoteIdle:
            if (w.searchCount >= 1 && w.searchCount <= remote::kSearchBroadcasts) return;
            if (m.kind == PeerKind::ConnectRequest && d.endpoint == &r.discoveryEndpoint)
                connectRequest(w, d.from);
            return;
        default:
            return;
    }
}

bool isDisconnect(const NetDatagram& d) {
    if (d.length != int(link::kCommandHeader)) return false;
    const link::CommandFrame h = link::CommandFrame::read(d.data);
    return h.length == link::kCommandHeader && h.extra == 0 && h.command == remote::kCmdDisconnect;
}

void onDatagram(MainWindow& w, const NetDatagram& d) {
    RemoteLayer& r = layer(w);
    if (w.remoteState >= RemoteServer) {
        // A PC in a session takes part in nothing else.
        if (d.endpoint != &r.sessionEndpoint) return;
        if (isDisconnect(d)) {
            endSession(w, false, "远程端断开连接!!");
            return;
        }
        if (w.remoteState == RemoteServer)
            serverDatagram(w, d.data, d.length);
        else
            clientDatagram(w, d.data, d.length);
        return;
    }
    if (std::optional<PeerMessage> m = remote::parsePeer(d.data, d.length)) handshake(w, d, *m);
}

// The remote button while a connection is pending or a session runs.
void sessionButton(MainWindow& w) {
    if (w.remoteState == RemoteWaitAnnounce || w.remoteState == RemoteWaitAccept) {
        w.logLine("取消连接!!");
        abandonAttempt(w);
        return;
    }
    if (w.dialog().messageBox("将断开远程连接, 是否同意?", "断开连接", ui::MessageBoxKind::YesNo) !=
        ui::IdYes)
        return;
    if (w.remoteState < RemoteServer) return;  // the peer ended it meanwhile
    endSession(w, true, "断开远程开连接!!");
}

std::string ownName(const MainWindow& w) {
    return w.remote.customerName.empty() ? std::string(kDefaultClientName) : w.remote.customerName;
}

void sendChat(MainWindow& w) {
    if (w.remoteState < RemoteServer) return;
    const std::string text = w.dialog().text(kSendEdit);
    if (text.empty()) return;
    // Longer lines go in pieces: the receiver takes datagrams of 1024 bytes.
    std::string_view rest = text;
    while (!rest.empty()) {
        std::string_view piece = truncateGbk(rest, kChatPieceBytes);
        if (piece.empty()) piece = rest.substr(0, 1);
        sendPeerText(w, PeerKind::Chat, piece);
        rest.remove_prefix(piece.size());
    }
    w.log().appendTitledBlock(ownName(w), text, true);
    w.dialog().setText(kSendEdit, "");
}

}  // namespace

void installSession(MainWindow& w) {
    RemoteLayer& r = layer(w);
    r.connect = [&w](const remote::FoundClient& c, int entries) { connectStep(w, c, entries); };
    r.datagram = [&w](const NetDatagram& d) { onDatagram(w, d); };
    r.sessionButton = [&w] { sessionButton(w); };
    w.commands[kSendButton] = [&w] { sendChat(w); };
    w.loop().setHandler(kMsgAskAccept, [&w](uintptr_t, intptr_t) -> intptr_t {
        askAccept(w);
        return 0;
    });
    w.hooks.closing = [&w] {
        if (w.remoteState > RemoteWaitAccept) {
            const Bytes bye = remote::encodePeer(PeerKind::Disconnect);
            layer(w).sessionEndpoint.reply(bye.data(), int(bye.size()));
        }
    };
    w.hooks.serverConnect = [&w] { serverConnect(w); };
    w.hooks.programmerGone = [&w] { clientProgrammerGone(w); };
    w.hooks.jobMessage = [&w](uintptr_t kind, intptr_t value) {
        const uint32_t job = session(w).remoteJobType;
        if (job == link::JobSendFirmwareNet || job == link::JobSendProjectNet)
            return serverJobMessage(w, kind, value);
        return clientJobMessage(w, kind, value);
    };
    w.hooks.sendProject = [&w](std::vector<uint8_t>&& project) {
        return serverSend(w, std::move(project), link::JobSendProjectNet);
    };
    w.hooks.sendFirmware = [&w](std::vector<uint8_t>&& package) {
        return serverSend(w, std::move(package), link::JobSendFirmwareNet);
    };
    w.hooks.serverSettings = [&w] { runServerSettings(w); };
    auto announce = w.hooks.presenceTick;
    w.hooks.presenceTick = [&w, announce] {
        clientIdleTick(w);
        if (announce) announce();
    };
    w.chip.modelChosen = [&w](const std::string& model) {
        if (w.remoteState == RemoteServer) sendPeerText(w, PeerKind::ModelName, model);
    };
    installClientUpdateForwarding(w);
}

void stopSession(MainWindow& w) {
    w.loop().setHandler(kMsgAskAccept, {});
    for (int timer : {kTimerAcceptWait, kTimerReceiveStart, kTimerClientJob, kTimerChoiceWait})
        w.loop().killTimer(timer);
    dropChoiceList(w);
}

int sendPeerFrame(MainWindow& w, const Bytes& frame, bool text) {
    if (w.remoteState < RemoteServer) return 0;
    remote::NetEndpoint& e = layer(w).sessionEndpoint;
    if (!e.hasSocket()) return 0;
    if (!text && frame.size() > link::kCommandHeader + kMaxPeerPayload) return 0;
    return e.reply(frame.data(), int(frame.size()));
}

int sendPeerMessage(MainWindow& w, PeerKind kind) {
    return sendPeerFrame(w, remote::encodePeer(kind));
}

int sendPeerText(MainWindow& w, PeerKind kind, std::string_view text) {
    return sendPeerFrame(w, remote::encodePeerText(kind, text), true);
}

int sendPeerNumber(MainWindow& w, PeerKind kind, uint32_t value) {
    return sendPeerFrame(w, remote::encodePeerNumber(kind, value));
}

void showChatBox(MainWindow& w, bool on) {
    ui::Dialog& d = w.dialog();
    for (int id : {kSendGroup, kSendEdit, kSendButton}) d.setShown(id, on);
    if (on) {
        // The message group and its log end above the send group.
        d.placeControl(kLogGroup, 7, 147, 531, 98);
        d.placeControl(kLogEdit, 13, 157, 519, 84);
    } else {
        // Stretched over the send box's place: the group to the bottom of
        // the send group, the log to the bottom of the send edit.
        d.placeControl(kLogGroup, 7, 147, 531, 145);
        d.placeControl(kLogEdit, 13, 157, 519, 129);
    }
}

void endSession(MainWindow& w, bool tellPeer, std::string_view text) {
    RemoteLayer& r = layer(w);
    SessionState& s = session(w);
    if (tellPeer) {
        const Bytes bye = remote::encodePeer(PeerKind::Disconnect);
        r.sessionEndpoint.reply(bye.data(), int(bye.size()));
    }
    const bool server = w.remoteState == RemoteServer;
    r.sessionEndpoint.close();
    w.loop().killTimer(kTimerReceiveStart);
    w.loop().killTimer(kTimerClientJob);
    w.loop().killTimer(kTimerChoiceWait);
    dropChoiceList(w);
    if (server) {
        if (w.clientHasProgrammer) forgetClientProgrammer(w);
    } else {
        releaseClientPort(w);
    }
    restoreModelLabel(w);
    s.serverIp = 0;
    w.clientHasProgrammer = false;
    w.remoteState = RemoteIdle;
    w.searchCount = 0;
    // The waits of the session end with it; a job or an update on the
    // programmer keeps the busy flag until it is over.
    if (!s.localJob && w.updateStep == 0 && s.remoteJobType == 0) {
        w.busy = false;
        w.jobStatus.clear();
    }
    w.logLine(text);
    showChatBox(w, false);
    w.refreshState();
}

void restoreModelLabel(MainWindow& w) {
    if (w.chipSelected && w.chip.current)
        w.dialog().setText(kModelStatic, w.chip.current->modelName);
    else
        w.dialog().setText(kModelStatic, "");
}

}  // namespace bx::app
