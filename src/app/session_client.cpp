// The client's share of a remote session: the server's commands (attach,
// the choice among several programmers without blocking the window,
// detach, the model name, chat), receiving a transfer (timer 501), checking
// it for the programmer and running the download or the firmware update,
// and forwarding the programmer's progress and outcome to the server.
#include <algorithm>

#include "app/main_window.h"
#include "app/main_window_control.h"
#include "app/main_window_ids.h"
#include "app/main_window_remote.h"
#include "app/main_window_session.h"
#include "app/programmer_select_dialog.h"
#include "codedata/project_seal.h"
#include "firmware/firmware_package.h"
#include "link/device_id.h"
#include "link/frames.h"
#include "link/job_messages.h"
#include "link/programmer_info.h"

namespace bx::app {

using remote::Bytes;
using remote::PeerKind;

namespace {

RemoteLayer& layer(MainWindow& w) {
    return *w.remoteLayer;
}

SessionState& session(MainWindow& w) {
    return w.remoteLayer->session;
}

void closePort(MainWindow& w) {
    w.port.reset();
    w.dialog().setText(kIdentEdit, "");
    w.loop().killTimer(kTimerBlink);
}

// The answer to a transfer: 199 good, 200 unusable, 251 (with four zero
// bytes) a job type not served.
void sendVerdict(MainWindow& w, uint16_t code) {
    sendPeerFrame(w, remote::encodePeer(code == link::CodeVerified   ? PeerKind::VerdictGood
                                        : code == link::CodeUnusable ? PeerKind::VerdictUnusable
                                                                     : PeerKind::UnservedJob));
}

// The opened programmer becomes the window's, as after a local connect; the
// server gets its information record.
void adoptPort(MainWindow& w, std::unique_ptr<link::UsbPort> port, bool answerChoice) {
    w.port = std::move(port);
    std::copy(std::begin(w.port->deviceId), std::end(w.port->deviceId), w.connectedId.begin());
    w.dialog().setText(kIdentEdit, link::formatDeviceId(w.port->deviceId));
    if (answerChoice) sendPeerMessage(w, PeerKind::AttachProgrammer);
    w.logLine("已连接编程器...");
    uint8_t record[link::kInfoRecordLength];
    if (link::queryInfo(*w.port, record, int(sizeof record)) == link::kInfoRecordLength)
        showInfo(w, record);  // also sent to the server
    w.refreshState();
}

// A programmer in use by a job or an update stays as it is.
bool refuseWhileInUse(MainWindow& w) {
    if (w.updateStep != 0) {
        sendPeerText(w, PeerKind::LogText, "等待固件升级完成!!");
        return true;
    }
    if (w.busy) {
        sendPeerText(w, PeerKind::LogText, "等待操作完成!!");
        return true;
    }
    return false;
}

void attach(MainWindow& w) {
    if (refuseWhileInUse(w)) return;
    dropChoiceList(w);
    w.logLine("远程连接编程器...");
    if (w.port) closePort(w);
    const ParlinkLibrary& parlink = w.context().parlink;
    DevNode* head = nullptr;
    const int n = parlink.getOnlineDevList ? parlink.getOnlineDevList(&head) : 0;
    std::vector<DeviceIdBytes> listed;
    if (n > 0 && head) listed = listedIdentifications(head);
    // The list must fit one message: the first ones are offered.
    const int count = std::min({n, int(listed.size()), kMaxListedProgrammers});
    std::vector<remote::DeviceId> ids;
    for (int i = 0; i < count; ++i) {
        remote::DeviceId id;
        std::copy(listed[size_t(i)].begin(), listed[size_t(i)].end(), id.begin());
        ids.push_back(id);
    }
    sendPeerFrame(w, remote::encodeProgrammerList(ids));
    if (count < 1) {
        if (head) parlink.freeDevList(head);
        w.refreshState();
        return;
    }
    if (count == 1) {
        auto port = std::make_unique<link::UsbPort>(parlink.freeDevList);
        port->attach(head);  // the port disposes of the rest of the list
        adoptPort(w, std::move(port), false);
        return;
    }
    w.logLine("搜索到" + std::to_string(count) + "个编程器，等待服务器选择连接..");
    SessionState& s = session(w);
    s.choiceList = head;
    s.choiceCount = count;
    // The window goes on while the server's operator chooses.
    w.loop().setTimer(kTimerChoiceWait, kChoiceWaitMs, [&w](int) {
        w.loop().killTimer(kTimerChoiceWait);
        if (!session(w).choiceList) return;
        w.logLine("服务器超时!!");
        dropChoiceList(w);
    });
}

void choose(MainWindow& w, uint32_t index) {
    SessionState& s = session(w);
    if (!s.choiceList) return;  // no choice is awaited
    w.loop().killTimer(kTimerChoiceWait);
    DevNode* head = s.choiceList;
    const int count = s.choiceCount;
    s.choiceList = nullptr;
    s.choiceCount = 0;
    const ParlinkLibrary& parlink = w.context().parlink;
    std::unique_ptr<link::UsbPort> port;
    if (index < uint32_t(count))
        port = takeSelectedPort(parlink, head, int(index));
    else
        parlink.freeDevList(head);
    if (!port) {
        sendPeerMessage(w, PeerKind::BadChoice);
        w.logLine("服务器选择错误!!");
        return;
    }
    adoptPort(w, std::move(port), true);
}

void detach(MainWindow& w, const uint8_t* data, int length) {
    if (refuseWhileInUse(w)) return;
    dropChoiceList(w);
    if (w.port) {
        closePort(w);
        w.logLine("断开编程器连接...");
    }
    sendPeerFrame(w, Bytes(data, data + length));  // the same message back: done
    w.refreshState();
}

// Timer 501: the receive job takes over the session socket.
void startReceive(MainWindow& w) {
    w.loop().killTimer(kTimerReceiveStart);
    RemoteLayer& r = layer(w);
    SessionState& s = session(w);
    const uint32_t job = s.remoteJobType;
    if (job == 0 || w.remoteState != RemoteClient) return;
    s.remoteData = {};
    s.remoteDataLength = 0;
    s.receivedGood = false;
    s.lastVerdict = 0;
    r.sessionEndpoint.stopReceiver();
    w.logLine(job == link::JobReceiveProject ? "远程端下载代码..." : "远程端固件升级...");
    remote::NetJobContext& ctx = r.jobContext;
    ctx.endpoint = &r.sessionEndpoint;
    ctx.window = &w.loop();
    ctx.buffer = {};
    ctx.position = 0;
    ctx.bufferSlot = &s.remoteData;
    ctx.lengthSlot = &s.remoteDataLength;
    if (!remote::startNetJob(ctx, 0, job)) {
        s.remoteJobType = 0;
        r.sessionEndpoint.startReceiver(remote::kSessionPort, w.loop());
        w.logLine("操作失败!!");
        return;
    }
    markJobStarted(w, job);
}

// A block frame of the server's transfer outside a receive job.
void transferFrame(MainWindow& w, const uint8_t* data) {
    SessionState& s = session(w);
    const link::BlockFrame f = link::BlockFrame::read(data);
    const int code = f.code & 0xFF;
    if (code == link::CodeDone) {
        // The closing frame again: the server missed the verdict.
        if (s.lastVerdict) sendVerdict(w, s.lastVerdict);
        return;
    }
    // Copies of an opening already taken, and late frames of a transfer that
    // is over (the codes of the stream procedures): no opening.
    if (s.remoteJobType != 0 || code >= link::CodeData) return;
    uint32_t job = 0;
    if (code == link::JobSendProjectNet) job = link::JobReceiveProject;
    if (code == link::JobSendFirmwareNet) job = link::JobReceiveFirmware;
    if (job == 0 || w.busy || w.updateStep != 0) {
        // A job type this client does not serve, or the programmer is in use.
        sendVerdict(w, link::CodeAbort);
        return;
    }
    s.remoteJobType = job;
    // The job is to be the socket's only reader: what follows waits in the socket.
    layer(w).sessionEndpoint.stopReceiver();
    w.loop().setTimer(kTimerReceiveStart, kReceiveStartMs, [&w](int) { startReceive(w); });
}

// Message 15 of the receive job: the data is complete. The verdict goes
// out now, while the server waits for it.
void received(MainWindow& w) {
    SessionState& s = session(w);
    const size_t length = std::min(size_t(std::max(s.remoteDataLength, 0)), s.remoteData.size());
    s.remoteData.resize(length);
    bool good = false;
    if (w.port) {
        if (s.remoteJobType == link::JobReceiveProject) {
            good = codedata::checkProject(w.connectedId.data(), s.remoteData.data(), length);
            if (!good) w.logLine("接收数据校验错误!!");
        } else if (w.updateStep == 0) {
            good =
                firmware::checkFirmwarePackage(w.connectedId.data(), s.remoteData.data(), length);
            if (!good) w.logLine("接收数据校验错误!!");
        }
    }
    s.receivedGood = good;
    s.lastVerdict = good ? link::CodeVerified : link::CodeUnusable;
    sendVerdict(w, s.lastVerdict);
    if (good) {
        w.logLine("接收数据完成...");
        return;
    }
    s.remoteData = {};
    w.logLine("操作失败!!");
}

// The receive job's end: the programmer gets what was received.
void receiveEnded(MainWindow& w, uint32_t job) {
    SessionState& s = session(w);
    w.busy = false;
    w.jobStatus.clear();
    if (w.remoteState == RemoteClient)
        layer(w).sessionEndpoint.startReceiver(remote::kSessionPort, w.loop());
    if (!s.receivedGood || !w.port || w.remoteState != RemoteClient) {
        s.remoteData = {};
        w.refreshState();
        return;
    }
    s.receivedGood = false;
    std::vector<uint8_t> data = std::move(s.remoteData);
    s.remoteData = {};
    if (job == link::JobReceiveProject) {
        w.logLine("下载初始化...");
        sendPeerText(w, PeerKind::LogText, "下载初始化...");
        s.localJob = true;
        if (!startPortJob(w, std::move(data), link::JobDownload)) {
            s.localJob = false;
            w.logLine("@255000000下载失败!!");
            sendPeerText(w, PeerKind::LogText, "@255000000下载失败!!");
            sendPeerMessage(w, PeerKind::JobEnded);
            w.refreshState();
        }
        return;
    }
    // The update's own texts reach the server through its log.
    const int started =
        firmware::startUpdate(w.update, w.updateOwner, std::move(data), link::JobFirmwareFile);
    if (started == firmware::UpdateNotStarted) {
        firmware::abandonUpdate(w.update, w.updateOwner);
        w.busy = false;
        sendPeerMessage(w, PeerKind::JobEnded);
    } else {
        w.busy = true;
    }
    w.refreshState();
}

void forward(MainWindow& w, uintptr_t kind, intptr_t value) {
    switch (kind) {
        case link::JobMsgTotal:
            sendPeerNumber(w, PeerKind::ProgressTotal, uint32_t(value));
            break;
        case link::JobMsgProgress:
            sendPeerNumber(w, PeerKind::ProgressPosition, uint32_t(value));
            break;
        case link::JobMsgText:
            if (value) sendPeerText(w, PeerKind::LogText, reinterpret_cast<const char*>(value));
            break;
        case link::JobMsgEnded:
            sendPeerMessage(w, PeerKind::JobEnded);
            break;
        case link::JobMsgSucceeded:
            sendPeerText(w, PeerKind::LogText, "@000255000操作成功!!");
            break;
        case link::JobMsgFailed:
            sendPeerText(w, PeerKind::LogText, "@255000000操作失败!!");
            break;
        default:
            break;
    }
}

}  // namespace

void clientDatagram(MainWindow& w, const uint8_t* data, int length) {
    if (length == int(link::kBlockHeader) && link::get16(data) == link::kBlockHeader &&
        link::get16(data + 2) == link::kBlockFormat) {
        transferFrame(w, data);
        return;
    }
    std::optional<remote::PeerMessage> m = remote::parsePeer(data, length);
    if (!m) return;
    switch (m->kind) {
        case PeerKind::Chat:
            w.log().appendTitledBlock("服务器(" + remote::dottedAddress(session(w).serverIp) + ")",
                                      m->text(), false);
            break;
        case PeerKind::AttachProgrammer:
            attach(w);
            break;
        case PeerKind::ProgrammerChoice:
            choose(w, m->number());
            break;
        case PeerKind::DetachProgrammer:
            detach(w, data, length);
            break;
        case PeerKind::ModelName: {
            const std::string model = m->text();
            w.dialog().setText(kModelStatic, model);
            w.logLine("服务器选择配置型号:" + model);
            break;
        }
        default:
            break;
    }
}

bool clientJobMessage(MainWindow& w, uintptr_t kind, intptr_t value) {
    SessionState& s = session(w);
    const uint32_t job = s.remoteJobType;
    if (job == link::JobReceiveProject || job == link::JobReceiveFirmware) {
        switch (kind) {
            case link::JobMsgSucceeded:
                received(w);
                return true;
            case link::JobMsgFailed:
                s.remoteData = {};
                s.receivedGood = false;
                return true;
            case link::JobMsgEnded:
                s.remoteJobType = 0;
                receiveEnded(w, job);
                return true;
            default:
                return false;  // the local bar and log
        }
    }
    if (w.remoteState != RemoteClient && !s.localJob) return false;
    forward(w, kind, value);
    if (kind == link::JobMsgEnded) s.localJob = false;
    return false;  // the local bar, log and busy flag as for a local job
}

void clientProgrammerGone(MainWindow& w) {
    dropChoiceList(w);
    sendPeerMessage(w, PeerKind::DetachProgrammer);
}

void clientIdleTick(MainWindow& w) {
    SessionState& s = session(w);
    if (!s.releasePortWhenIdle || w.busy || w.updateStep != 0 || s.localJob) return;
    s.releasePortWhenIdle = false;
    if (w.remoteState == RemoteClient || !w.port) return;
    closePort(w);
    w.refreshState();
}

void releaseClientPort(MainWindow& w) {
    SessionState& s = session(w);
    if (!w.port) return;
    if (s.localJob || w.busy || w.updateStep != 0) {
        s.releasePortWhenIdle = true;
        return;
    }
    closePort(w);
}

void dropChoiceList(MainWindow& w) {
    if (!w.remoteLayer) return;
    SessionState& s = session(w);
    w.loop().killTimer(kTimerChoiceWait);
    if (s.choiceList && w.context().parlink.freeDevList)
        w.context().parlink.freeDevList(s.choiceList);
    s.choiceList = nullptr;
    s.choiceCount = 0;
}

void installClientUpdateForwarding(MainWindow& w) {
    firmware::UpdateOwner& o = w.updateOwner;
    auto log = o.log;
    o.log = [&w, log](std::string_view text) {
        if (log) log(text);
        if (w.remoteState == RemoteClient) sendPeerText(w, PeerKind::LogText, text);
    };
    auto ended = o.ended;
    o.ended = [&w, ended](bool completed) {
        if (ended) ended(completed);
        if (w.remoteState == RemoteClient) sendPeerMessage(w, PeerKind::JobEnded);
    };
}

}  // namespace bx::app
