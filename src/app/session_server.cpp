// The server's share of a remote session: the client's messages (progress,
// log texts, chat, job end, programmer gone, programmer information), the
// connect button attaching or detaching the client's programmer, and the
// transfers (jobs 179 and 180) with the wait for the client's job end
// (timer 502).
#include <algorithm>
#include <chrono>
#include <climits>

#include "app/main_window.h"
#include "app/main_window_control.h"
#include "app/main_window_ids.h"
#include "app/main_window_remote.h"
#include "app/main_window_session.h"
#include "app/programmer_select_dialog.h"
#include "link/device_id.h"
#include "link/frames.h"
#include "link/job_messages.h"

namespace bx::app {

using remote::PeerKind;
using remote::PeerMessage;

namespace {

// Text for the info label while the client's programmer is attached. forgetClientProgrammer clears
// the label only while it still shows this text.
constexpr const char* kSrvInfo = "srv run, no drv";

RemoteLayer& layer(MainWindow& w) {
    return *w.remoteLayer;
}

SessionState& session(MainWindow& w) {
    return w.remoteLayer->session;
}

// Clamps a 32-bit count for the progress bar. For example, 3000000000 becomes INT_MAX and 500
// stays 500.
int barValue(uint32_t value) {
    return value > uint32_t(INT_MAX) ? INT_MAX : int(value);
}

// The client's answer to the connect button, through the session receiver
// (at most kServerReadMs). Other messages that come meanwhile are handled
// as usual; a Disconnect ends the session and the wait.
std::optional<PeerMessage> readAnswer(MainWindow& w, std::initializer_list<PeerKind> wanted) {
    using Clock = std::chrono::steady_clock;
    remote::NetEndpoint& e = layer(w).sessionEndpoint;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kServerReadMs);
    uint8_t buffer[remote::kMaxDatagram];
    // The wait also ends as soon as the session is no longer a server session, for example after a
    // Disconnect handled below ends it.
    while (w.remoteState == RemoteServer) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A stopped receiver, such as one stopped by serverSend, ends the wait early.
        if (left <= 0 || e.receiverState() != remote::ReceiverRunning) break;
        const int n = e.readThroughReceiver(buffer, int(sizeof buffer), int(left));
        // Nothing read within this slice: loop again to recheck the deadline.
        if (n <= 0) continue;
        std::optional<PeerMessage> m = remote::parsePeer(buffer, n);
        if (m && std::find(wanted.begin(), wanted.end(), m->kind) != wanted.end()) return m;
        // Only the length and the command field are checked here to spot a Disconnect.
        if (n == int(link::kCommandHeader) &&
            link::CommandFrame::read(buffer).command == remote::kCmdDisconnect) {
            endSession(w, false, "远程端断开连接!!");
            break;
        }
        // Other traffic (progress, log lines, chat) is handled as usual so that it is not lost
        // during the wait.
        serverDatagram(w, buffer, n);
    }
    // Empty on timeout, on a stopped receiver or on an ended session. Callers tell these apart by
    // checking remoteState.
    return std::nullopt;
}

// The client confirms a detach by echoing the same message kind.
void detachClient(MainWindow& w) {
    sendPeerMessage(w, PeerKind::DetachProgrammer);
    if (readAnswer(w, {PeerKind::DetachProgrammer})) {
        w.logLine("断开客户端编程器连接!!");
        forgetClientProgrammer(w);
    } else if (w.remoteState == RemoteServer) {
        w.logLine("操作失败!!");
    }
    w.refreshState();
}

void attachFailed(MainWindow& w) {
    if (w.remoteState == RemoteServer) w.logLine("连接失败!!");
    w.refreshState();
}

}  // namespace

// Frames that parsePeer rejects are dropped without notice.
void serverDatagram(MainWindow& w, const uint8_t* data, int length) {
    std::optional<PeerMessage> m = remote::parsePeer(data, length);
    if (!m) return;
    ui::Dialog& d = w.dialog();
    switch (m->kind) {
        // A new total also rewinds the bar to 0.
        case PeerKind::ProgressTotal:
            d.setRange(kProgressBar, 0, barValue(m->number()));
            d.setPosition(kProgressBar, 0);
            break;
        case PeerKind::ProgressPosition:
            d.setPosition(kProgressBar, barValue(m->number()));
            break;
        case PeerKind::LogText:
            w.logLine(m->text());
            break;
        case PeerKind::Chat:
            w.log().appendTitledBlock(session(w).peerName, m->text(), false);
            break;
        case PeerKind::JobEnded:
            // During a transfer of this server (remoteJobType non-zero) the job messages own the
            // busy flag. Otherwise the end clears it and cancels the client-job timeout set in
            // serverJobMessage.
            if (w.busy && session(w).remoteJobType == 0) {
                w.busy = false;
                w.jobStatus.clear();
                w.loop().killTimer(kTimerClientJob);
            }
            w.refreshState();
            break;
        case PeerKind::DetachProgrammer:
            w.logLine("客户端编程器断开连接...");
            forgetClientProgrammer(w);
            w.refreshState();
            break;
        case PeerKind::ProgrammerInfo:
            showInfo(w, m->payload.data());
            break;
        default:
            break;
    }
}

void forgetClientProgrammer(MainWindow& w) {
    w.clientHasProgrammer = false;
    w.dialog().setText(kIdentEdit, "");
    if (w.dialog().text(kInfoStatic) == kSrvInfo) w.dialog().setText(kInfoStatic, "");
    w.loop().killTimer(kTimerBlink);
}

// Toggles the client's programmer. A busy window refuses. Attaching sends AttachProgrammer and
// waits for the list. One programmer is taken directly; several need the operator's choice and a
// second round trip.
void serverConnect(MainWindow& w) {
    if (w.busy) {
        w.logLine("等待操作完成!!");
        return;
    }
    if (w.clientHasProgrammer) {
        detachClient(w);
        return;
    }
    w.logLine("客户端连接编程器...");
    sendPeerMessage(w, PeerKind::AttachProgrammer);
    std::optional<PeerMessage> list = readAnswer(w, {PeerKind::ProgrammerList});
    if (!list) {
        attachFailed(w);
        return;
    }
    const std::vector<remote::DeviceId> ids = list->programmers();
    if (ids.empty()) {
        w.logLine("客户端无编程器链接!!");
        w.dialog().messageBox("客户端无编程器链接!!", "", ui::MessageBoxKind::Ok);
        attachFailed(w);
        return;
    }
    remote::DeviceId identity = ids[0];
    if (ids.size() > 1) {
        std::vector<DeviceIdBytes> rows;
        for (const remote::DeviceId& id : ids) {
            DeviceIdBytes row;
            std::copy(id.begin(), id.end(), row.begin());
            rows.push_back(row);
        }
        ProgrammerChoice choice;
        // Without a backend no dialog is shown and choice keeps its default value.
        if (ui::Backend* backend = w.context().backend)
            choice = selectProgrammer(*backend, &w.dialog(), rows);
        // The selection dialog is modal, and datagrams handled while it is open may have ended the
        // session.
        if (w.remoteState != RemoteServer) return;  // the session ended meanwhile
        // The index is bounds-checked because it is both sent to the client and used on ids.
        if (!choice.chosen() || size_t(choice.index) >= ids.size()) {
            attachFailed(w);
            return;
        }
        sendPeerNumber(w, PeerKind::ProgrammerChoice, uint32_t(choice.index));
        std::optional<PeerMessage> opened =
            readAnswer(w, {PeerKind::AttachProgrammer, PeerKind::BadChoice});
        // A BadChoice answer or no answer both count as failure.
        if (!opened || opened->kind != PeerKind::AttachProgrammer) {
            attachFailed(w);
            return;
        }
        identity = ids[size_t(choice.index)];
    }
    w.clientHasProgrammer = true;
    const std::string hex = link::formatDeviceId(identity.data());
    w.dialog().setText(kIdentEdit, hex);
    w.logLine("已连接:" + hex);
    w.dialog().setText(kInfoStatic, kSrvInfo);
    // The blink restarts from the same phase on each attach.
    w.blinkPhase = false;
    w.loop().setTimer(kTimerBlink, kBlinkPeriodMs, [&w](int) { blinkTick(w); });
    std::copy(identity.begin(), identity.end(), w.connectedId.begin());
    w.refreshState();
}

// Fails without side effects unless a server session has an attached programmer and the data is
// non-empty. The session receiver stops so that the job alone reads the socket. It restarts here
// on a failed start, or on JobMsgEnded.
bool serverSend(MainWindow& w, std::vector<uint8_t>&& data, uint32_t jobType) {
    if (w.remoteState != RemoteServer || !w.clientHasProgrammer || data.empty()) return false;
    RemoteLayer& r = layer(w);
    // The job is the socket's only reader until its end.
    r.sessionEndpoint.stopReceiver();
    remote::NetJobContext& ctx = r.jobContext;
    ctx.endpoint = &r.sessionEndpoint;
    ctx.window = &w.loop();
    ctx.bufferSlot = nullptr;
    ctx.lengthSlot = nullptr;
    // The length is taken before the data is moved into the context buffer.
    const uint32_t length = uint32_t(data.size());
    ctx.buffer = std::move(data);
    if (!remote::startNetJob(ctx, length, jobType)) {
        ctx.buffer = {};
        r.sessionEndpoint.startReceiver(remote::kSessionPort, w.loop());
        return false;
    }
    // A non-zero remoteJobType marks a running transfer. Job messages are routed by it, and it
    // makes JobEnded leave the busy flag alone.
    session(w).remoteJobType = jobType;
    return true;
}

// Returns true for the kinds handled here, and false to leave the rest to the local job handling.
bool serverJobMessage(MainWindow& w, uintptr_t kind, intptr_t) {
    switch (kind) {
        // The window stays busy until the client reports JobEnded, or until this one-shot timeout
        // fires.
        case link::JobMsgSucceeded:
            // The client took the data; its programmer's job follows.
            w.busy = true;
            w.loop().setTimer(kTimerClientJob, kClientJobMs, [&w](int) {
                w.loop().killTimer(kTimerClientJob);
                // JobEnded already cleared busy, so the timeout does nothing.
                if (!w.busy) return;
                w.logLine("客户端操作超时...");
                w.busy = false;
                w.jobStatus.clear();
                w.refreshState();
            });
            return true;
        case link::JobMsgFailed:
            w.busy = false;
            w.jobStatus.clear();
            w.refreshState();
            return true;
        // The receiver restarts only if the session survived the transfer.
        case link::JobMsgEnded:
            session(w).remoteJobType = 0;
            if (w.remoteState == RemoteServer)
                layer(w).sessionEndpoint.startReceiver(remote::kSessionPort, w.loop());
            w.refreshState();
            return true;
        default:
            return false;  // 4, 5, 12: the local bar and log
    }
}

}  // namespace bx::app
