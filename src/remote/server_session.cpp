/*
 * Drives the server end of a remote session from the calling thread, reading its sockets directly.
 * connect sends the request from a temporary socket and waits on the session port for the client's
 * accept, which it echoes before locking the session socket to that client. attach and transfer
 * both wait through await, which routes the client's progress, log, chat, detach and disconnect to
 * the hooks and sets the flags that their results depend on. The calls must go in the order
 * connect, attach, transfer; each later step checks connected_ first. findClientsNamed runs a
 * Discovery on a headless loop whose clock it moves forward by the real time that has passed.
 */
#include "remote/server_session.h"

#include <algorithm>
#include <chrono>

#include "link/device_id.h"
#include "link/frames.h"
#include "link/job_messages.h"
#include "link/procedures.h"
#include "link/programmer_link.h"
#include "platform/direct_loop.h"
#include "platform/headless_loop.h"
#include "remote/net_job.h"

namespace bx::remote {

namespace {

using Clock = std::chrono::steady_clock;

// While waiting for two sockets, each is read this long in turn.
constexpr int kSliceMs = 20;
// The longest single read while waiting: the cancel hook is asked this often.
constexpr int kCancelCheckMs = 200;
// After the first client of the name: how long others may still answer.
constexpr int kMoreAnswersMs = 1000;

// Clamps to zero once the deadline has passed; callers treat 0 as "expired".
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The log text without its "@RRRGGGBBB" colour prefix.
std::string_view plainText(std::string_view text) {
    // Strips only an '@' followed by exactly nine digits: "@255000000操作成功!!" gives "操作成功!!", while
    // "@12ab..." or a shorter text is returned unchanged.
    if (text.size() >= 10 && text[0] == '@' &&
        text.substr(1, 9).find_first_not_of("0123456789") == std::string_view::npos)
        return text.substr(10);
    return text;
}

}  // namespace

// Any value that is not a ServerResult falls to the generic sentence.
const char* serverResultText(int result) {
    switch (result) {
        case ServerOk:
            return "the client's programmer verified it";
        case ServerNoSocket:
            return "UDP port 7731 cannot be bound here (is a Braxo window of this PC in a remote "
                   "session?)";
        case ServerRefused:
            return "the client refused the connection";
        case ServerNoAnswer:
            return "the client did not answer the connect request";
        case ServerNoProgrammer:
            return "the client has no programmer attached";
        case ServerNoChoice:
            return "no programmer of the client chosen";
        case ServerAttachFailed:
            return "the client's programmer could not be opened";
        case ServerSendFailed:
            return "sending the data to the client failed";
        case ServerUnusable:
            return "the client could not use the data for its programmer (verdict 200)";
        case ServerUnserved:
            return "the client does not take this kind of transfer (verdict 251)";
        case ServerNoVerdict:
            return "the client gave no verdict on the data";
        case ServerTimedOut:
            return "客户端操作超时... (no end of the client's job within the time limit)";
        case ServerFailedOnClient:
            return "the client's programmer did not succeed";
        case ServerDisconnected:
            return "the client ended the session";
        case ServerProgrammerGone:
            return "the client's programmer went away";
        case ServerCancelled:
            return "interrupted";
        default:
            return "remote operation failed";
    }
}

ServerSession::ServerSession(ServerHooks hooks, ServerTimes times)
    : hooks_(std::move(hooks)), times_(times) {}

// Sends Disconnect to a client that is still connected, so dropping the session ends it on the
// client too.
ServerSession::~ServerSession() {
    disconnect();
}

void ServerSession::log(std::string_view text) {
    if (hooks_.log) hooks_.log(text);
}

// Latches: once the hook reports true, it is not asked again, and later checks of cancelled_ in
// the result logic still see the interruption.
bool ServerSession::cancelled() {
    if (!cancelled_ && hooks_.cancelled && hooks_.cancelled()) cancelled_ = true;
    return cancelled_;
}

// Frames are dropped while not connected, so attach and transfer steps after a failed connect send
// nothing.
void ServerSession::send(const Bytes& frame) {
    if (connected_) session_.reply(frame.data(), int(frame.size()));
}

int ServerSession::connect(const NetAddress& client) {
    disconnect();
    // The request socket takes any free port. If the session port fails, the request socket is
    // never opened; if the request socket fails, the session socket is closed again.
    if (!session_.open(kSessionPort) || !request_.open(0)) {
        session_.close();
        return ServerNoSocket;
    }
    const Bytes request = encodePeer(PeerKind::ConnectRequest);
    request_.sendTo(client.ip, client.port, request.data(), int(request.size()));
    log("等待远程客户接受连接...");
    uint8_t buffer[kMaxDatagram];
    const auto deadline = Clock::now() + std::chrono::milliseconds(times_.acceptMs);
    // Each pass reads the request socket and then the session socket for up to kSliceMs each, so a
    // pass can take about 40 ms.
    while (msLeft(deadline) > 0 && !cancelled()) {
        NetAddress from;
        int n = request_.receive(buffer, sizeof buffer, kSliceMs, &from);
        // A refusal counts only from the client's IPv4 address; its port is not compared.
        if (n > 0 && from.ip == client.ip) {
            const auto m = parsePeer(buffer, n);
            if (m && m->kind == PeerKind::Refuse) {
                log("远程客户端拒绝连接...");
                log("连接失败...");
                request_.close();
                session_.close();
                return ServerRefused;
            }
        }
        n = session_.receive(buffer, sizeof buffer, kSliceMs, &from);
        // Only the client we asked may accept: another PC's datagram is no answer.
        if (n <= 0 || from.ip != client.ip) continue;
        const auto m = parsePeer(buffer, n);
        if (!m || m->kind != PeerKind::Accept) continue;
        // The echo completes the client's handshake; from now on only the
        // client's session socket is heard.
        session_.reply(buffer, n);
        // peer_ is the accepting datagram's sender, which is the client's session socket, not the
        // discovery address given in client.
        session_.lockToPeer(from);
        request_.close();
        peer_ = from;
        connected_ = true;
        // Clears the flags left by an earlier session on this object.
        peerLeft_ = programmerGone_ = false;
        log("已连接远程客户端...");
        return ServerOk;
    }
    request_.close();
    session_.close();
    if (cancelled_) return ServerCancelled;
    log("远程客户端无反应...");
    return ServerNoAnswer;
}

// Returns nullopt whenever the session ends, the peer leaves, the wait is cancelled, the deadline
// passes or a read fails; callers tell these apart through cancelled_, peerLeft_ and
// programmerGone_.
std::optional<PeerMessage> ServerSession::await(int waitMs, const Want& want, bool restartOnNews) {
    uint8_t buffer[kMaxDatagram];
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (connected_ && !peerLeft_ && !cancelled()) {
        const int left = msLeft(deadline);
        if (left == 0) return std::nullopt;
        // Reads are capped at kCancelCheckMs, so the cancel hook is asked at least every 200 ms
        // even during a long wait.
        const int n = session_.receive(buffer, sizeof buffer, std::min(left, kCancelCheckMs));
        if (n < 0) return std::nullopt;
        if (n == 0) continue;
        const auto m = parsePeer(buffer, n);
        // Unparseable datagrams are skipped and do not restart the deadline.
        if (!m) continue;
        // Only LogText and the two progress messages count as news; chat, detach and other kinds
        // never extend the wait.
        bool news = true;
        switch (m->kind) {
            case PeerKind::Disconnect:
                peerLeft_ = true;
                log("远程端断开连接!!");
                return std::nullopt;
            case PeerKind::LogText: {
                const std::string text = m->text();
                const std::string_view plain = plainText(text);
                // Flags are only set here, never cleared; transfer resets them before each job.
                if (plain == "操作成功!!") clientSucceeded_ = true;
                if (plain == "操作失败!!") clientFailed_ = true;
                if (plain == "固件升级完成!!") updateCompleted_ = true;
                if (plain == "固件升级失败!!") updateFailed_ = true;
                if (hooks_.remoteLog) hooks_.remoteLog(text);
                break;
            }
            case PeerKind::ProgressTotal:
                if (hooks_.job) hooks_.job(link::JobMsgTotal, intptr_t(m->number()));
                break;
            case PeerKind::ProgressPosition:
                if (hooks_.job) hooks_.job(link::JobMsgProgress, intptr_t(m->number()));
                break;
            case PeerKind::Chat:
                if (hooks_.chat) hooks_.chat(m->text());
                news = false;
                break;
            case PeerKind::DetachProgrammer:
                programmerGone_ = true;
                log("客户端编程器断开连接...");
                news = false;
                break;
            default:
                news = false;
                break;
        }
        // Messages already handled above are still offered to want, so a log line can both set a
        // flag and end the wait; Disconnect returns before want is asked.
        if (want(*m)) return m;
        if (news && restartOnNews) deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    }
    return std::nullopt;
}

int ServerSession::attach(DeviceId* id) {
    if (!connected_) return ServerDisconnected;
    log("客户端连接编程器...");
    programmerGone_ = false;
    send(encodePeer(PeerKind::AttachProgrammer));
    // Accepts any command-23 message, so a BadChoice or a stray AttachProgrammer also ends the
    // wait and is then rejected by the kind check.
    const auto isAttach = [](const PeerMessage& m) { return m.command == kCmdAttach; };
    auto answer = await(times_.answerMs, isAttach);
    if (!answer || answer->kind != PeerKind::ProgrammerList) {
        log("连接失败!!");
        return cancelled_ ? ServerCancelled : peerLeft_ ? ServerDisconnected : ServerAttachFailed;
    }
    const std::vector<DeviceId> ids = answer->programmers();
    if (ids.empty()) {
        log("客户端无编程器链接!!");
        log("连接失败!!");
        return ServerNoProgrammer;
    }
    // When a chooser is set, it is asked even for a single programmer. Without a chooser, one
    // programmer is taken as index 0 and more than one fails.
    int index = 0;
    if (hooks_.choose) {
        choiceProblem_.clear();
        index = hooks_.choose(ids, &choiceProblem_);
        if (index < 0 || index >= int(ids.size())) {
            log("连接失败!!");
            return ServerNoChoice;
        }
    } else if (ids.size() > 1) {
        choiceProblem_ = std::to_string(ids.size()) + " programmers at the client";
        log("连接失败!!");
        return ServerNoChoice;
    }
    // ProgrammerChoice is sent only when there are several programmers; the client must then
    // answer with the payload-less AttachProgrammer, and a BadChoice counts as a failed attach.
    if (ids.size() > 1) {
        send(encodePeerNumber(PeerKind::ProgrammerChoice, uint32_t(index)));
        answer = await(times_.answerMs, isAttach);
        if (!answer || answer->kind != PeerKind::AttachProgrammer) {
            log("连接失败!!");
            return cancelled_  ? ServerCancelled
                   : peerLeft_ ? ServerDisconnected
                               : ServerAttachFailed;
        }
    }
    *id = ids[size_t(index)];
    log("已连接:" + link::formatDeviceId(id->data()));
    return ServerOk;
}

void ServerSession::sendModelName(std::string_view model) {
    send(encodePeerText(PeerKind::ModelName, model));
}

// Requires a connected session with its programmer still present. The four outcome flags are
// cleared so that texts from an earlier job cannot decide this one.
int ServerSession::transfer(uint32_t jobType, std::vector<uint8_t>&& data) {
    if (!connected_) return ServerDisconnected;
    if (programmerGone_) return ServerProgrammerGone;
    log("发送数据到远程端...");
    clientSucceeded_ = clientFailed_ = updateCompleted_ = updateFailed_ = false;
    // The send job runs here; its messages reach the hooks at once.
    DirectLoop loop;
    // The send job's messages reach hooks_.job synchronously through the direct loop while
    // sendStreamBlockFrames runs.
    loop.setHandler(MsgJob, [this](uintptr_t kind, intptr_t value) -> intptr_t {
        if (hooks_.job) hooks_.job(kind, value);
        return 0;
    });
    NetJobContext context;
    context.endpoint = &session_;
    context.window = &loop;
    context.buffer = std::move(data);
    link::ProgrammerLink l;
    fillNetLink(l, context, uint32_t(context.buffer.size()), jobType);
    const int sent = link::sendStreamBlockFrames(l, jobType);
    int verdict = 0;
    // The verdict is read only after a complete send; finish is called on the link in both cases
    // before any result is returned.
    if (sent == link::CodeDone) verdict = link::readVerdict(l, times_.verdictMs);
    l.finish(&l);
    if (sent != link::CodeDone) {
        log(link::kTextSendFailed);
        // A client that does not serve the job answers its opening with 251.
        return peerLeft_ ? ServerDisconnected : ServerSendFailed;
    }
    // Any verdict other than verified, unusable (200) or unserved (251), including 0 when none
    // arrived, maps to ServerNoVerdict.
    if (verdict != link::CodeVerified) {
        log(link::kTextVerifyFailed);
        if (verdict == link::CodeUnusable) return ServerUnusable;
        if (verdict == 251) return ServerUnserved;
        return ServerNoVerdict;
    }
    // The client checks the data and runs its job; its progress and log
    // arrive until its job ends.
    const auto ended = [](const PeerMessage& m) { return m.kind == PeerKind::JobEnded; };
    // With restartOnNews, each log or progress line gives the client another full jobEndMs.
    const auto end = await(times_.jobEndMs, ended, true);
    if (!end) {
        if (cancelled_) return ServerCancelled;
        if (peerLeft_) return ServerDisconnected;
        if (programmerGone_) return ServerProgrammerGone;
        log("客户端操作超时...");
        return ServerTimedOut;
    }
    // Success needs the success text and no failure text before JobEnded; neither text at all also
    // counts as failure.
    if (!clientSucceeded_ || clientFailed_) return ServerFailedOnClient;
    if (jobType != link::JobSendFirmwareNet) return ServerOk;
    // The programmer took the package and restarts into the new firmware;
    // the client reports when it found it again (or not), and ends once more.
    const auto over = [this](const PeerMessage& m) {
        return m.kind == PeerKind::JobEnded || updateCompleted_ || updateFailed_;
    };
    const auto done = await(times_.updateMs, over);
    // Completion wins only without a failure text. A second JobEnded without completion counts as
    // a failure. Only a wait that simply ran out is a timeout.
    if (updateCompleted_ && !updateFailed_) return ServerOk;
    if (done || updateFailed_) return ServerFailedOnClient;
    if (cancelled_) return ServerCancelled;
    if (peerLeft_) return ServerDisconnected;
    log("客户端操作超时...");
    return ServerTimedOut;
}

// Disconnect is not sent to a peer that already left; calling this again only closes the already
// closed endpoints.
void ServerSession::disconnect() {
    if (connected_ && !peerLeft_) {
        const Bytes bye = encodePeer(PeerKind::Disconnect);
        session_.reply(bye.data(), int(bye.size()));
    }
    connected_ = false;
    session_.close();
    request_.close();
}

std::vector<FoundClient> findClientsNamed(std::string_view name, int seconds,
                                          const std::function<void(std::string_view)>& log,
                                          const std::function<bool()>& cancelled) {
    HeadlessLoop loop;
    NetEndpoint endpoint;
    std::vector<FoundClient> named;
    // Announcements arrive on the discovery port; when a window of this PC
    // holds it, search replies still come back to a port of our own.
    if (!endpoint.open(kDiscoveryPort) && !endpoint.open(0)) return named;
    DiscoveryHooks hooks;
    hooks.log = log;
    Discovery discovery(loop, endpoint, hooks);
    setNetworkHandler(loop, [&](const NetDatagram& d) { discovery.handleDatagram(d, ""); });
    endpoint.startReceiver(kDiscoveryPort, loop);
    discovery.startSearch();
    // The loop's clock follows the real one, so the search timer fires every 5 s.
    const auto start = Clock::now();
    auto end = start + std::chrono::seconds(seconds);
    bool seen = false;
    // advanced holds the milliseconds already fed to the loop, so each pass advances it by exactly
    // the real time since: elapsed 4990 after 4970 gives advance(20).
    uint64_t advanced = 0;
    while (discovery.searching() && Clock::now() < end && !(cancelled && cancelled())) {
        loop.pumpFor(kSliceMs);
        const auto elapsed = uint64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (elapsed > advanced) {
            loop.advance(elapsed - advanced);
            advanced = elapsed;
        }
        // After the first match, the loop only waits out the shortened end; the one-second grace
        // never extends past the overall limit.
        if (seen) continue;
        for (const FoundClient& c : discovery.found()) {
            if (c.name != name) continue;
            seen = true;
            const auto more = Clock::now() + std::chrono::milliseconds(kMoreAnswersMs);
            if (more < end) end = more;
            break;
        }
    }
    // The found list is kept after stopping so it can be filtered by an exact name match.
    if (discovery.searching()) discovery.stopSearchKeepingList();
    endpoint.close();
    for (const FoundClient& c : discovery.found())
        if (c.name == name) named.push_back(c);
    return named;
}

}  // namespace bx::remote
