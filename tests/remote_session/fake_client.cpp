/*
 * Runs a scripted remote-session client on thread_, created inside a NetLab peer's namespace so
 * its sockets live there. run listens on the discovery port for a ConnectRequest and answers it as
 * the script says. After an accepted request whose Accept the server echoes, serve handles the
 * session until the server disconnects or stop_ is set. The first opening block frame hands
 * control to receiveTransfer, which runs link::receiveStream, checks the data's seal for the
 * chosen programmer and then sends the scripted job messages. done_ is set last, after both
 * endpoints are closed, so the public fields are settled once waitDone returns true.
 */
#include "fake_client.h"

#include <chrono>

#include "codedata/project_seal.h"
#include "firmware/firmware_package.h"
#include "link/frames.h"
#include "link/procedures.h"
#include "link/programmer_link.h"
#include "platform/direct_loop.h"
#include "remote/net_job.h"

namespace bx::remote::test {

namespace {

void sendFrame(NetEndpoint& e, const Bytes& frame) {
    e.reply(frame.data(), int(frame.size()));
}

}  // namespace

FakeClient::FakeClient(const NetLab& lab, int peer, ClientScript script)
    : script_(std::move(script)) {
    // A thread made inside the namespace stays there, with its sockets. The
    // discovery port is bound before a request can come.
    lab.inside(peer, [this] {
        discovery_.open(kDiscoveryPort);
        thread_ = std::thread([this] { run(); });
    });
}

FakeClient::~FakeClient() {
    // Every receive below waits at most 50 ms or 3000 ms, so the thread notices stop_ within that
    // time.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

bool FakeClient::waitDone(unsigned timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done_) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void FakeClient::run() {
    uint8_t buffer[kMaxDatagram];
    bool over = false;
    while (!stop_ && !over) {
        NetAddress from;
        // Polls with a 50 ms timeout so stop_ is seen; timeouts and unparsable datagrams reach the
        // continue below.
        const int n = discovery_.receive(buffer, sizeof buffer, 50, &from);
        const auto m = n > 0 ? parsePeer(buffer, n) : std::nullopt;
        // With IgnoreRequest nothing ever sets over, so the loop ends only when the destructor
        // sets stop_.
        if (!m || m->kind != PeerKind::ConnectRequest) continue;
        requested = true;
        if (script_.answer == ClientScript::RefuseRequest) {
            // The refusal goes back on the discovery endpoint and ends the client without a
            // session.
            sendFrame(discovery_, encodePeer(PeerKind::Refuse));
            over = true;
        } else if (script_.answer == ClientScript::AcceptRequest) {
            const Bytes accept = encodePeer(PeerKind::Accept);
            // The Accept goes from the session endpoint to the requester's IP at kSessionPort, not
            // as a reply on the discovery endpoint.
            session_.sendTo(from.ip, kSessionPort, accept.data(), int(accept.size()));
            // The server must echo Accept within 3 s; on a timeout or any other message no session
            // is served and run ends.
            const int echo = session_.receive(buffer, sizeof buffer, 3000);
            const auto e = echo > 0 ? parsePeer(buffer, echo) : std::nullopt;
            if (e && e->kind == PeerKind::Accept) {
                session_.lockToPeer({from.ip, kSessionPort});
                serve();
            }
            over = true;
        }
    }
    session_.close();
    discovery_.close();
    done_ = true;
}

void FakeClient::serve() {
    uint8_t buffer[kMaxDatagram];
    while (!stop_) {
        const int n = session_.receive(buffer, sizeof buffer, 50);
        if (n <= 0) continue;
        // A datagram of exactly one block header in the block format is a transfer frame, not a
        // peer message; only its low code byte is read.
        if (n == int(link::kBlockHeader) && link::get16(buffer + 2) == link::kBlockFormat) {
            const uint16_t code = link::get16(buffer + 4) & 0xFF;
            if (code == link::JobSendProjectNet || code == link::JobSendFirmwareNet) {
                // transferType stays nonzero after the first transfer, so a repeated opening frame
                // starts nothing.
                if (transferType == 0) receiveTransfer(code);
            } else if (code == link::CodeDone && verdict) {
                sendFrame(session_,
                          encodePeer(verdict == link::CodeVerified ? PeerKind::VerdictGood
                                                                   : PeerKind::VerdictUnusable));
            }
            // With leaveAfterVerdict the client stops serving at the first block frame after its
            // verdict.
            if (script_.leaveAfterVerdict && verdict) return;
            continue;
        }
        const auto m = parsePeer(buffer, n);
        if (!m) continue;
        switch (m->kind) {
            case PeerKind::AttachProgrammer: {
                sendFrame(session_, encodeProgrammerList(script_.programmers));
                // One programmer is opened without asking. With none, chosen stays -1, and any
                // later transfer gets an unusable verdict.
                if (script_.programmers.size() == 1) chosen = 0;
                if (script_.programmers.size() < 2) break;
                // With two or more programmers, the server's answer must come within 3 s; a
                // timeout or an unparsable reply counts as a bad choice.
                const int c = session_.receive(buffer, sizeof buffer, 3000);
                const auto choice = c > 0 ? parsePeer(buffer, c) : std::nullopt;
                if (choice && choice->kind == PeerKind::Disconnect) {
                    disconnected = true;
                    return;
                }
                if (choice && choice->kind == PeerKind::ProgrammerChoice &&
                    choice->number() < script_.programmers.size()) {
                    chosen = int(choice->number());
                    // Echoing AttachProgrammer confirms the choice to the server.
                    sendFrame(session_, encodePeer(PeerKind::AttachProgrammer));
                } else {
                    sendFrame(session_, encodePeer(PeerKind::BadChoice));
                }
                break;
            }
            case PeerKind::ModelName:
                model = m->text();
                break;
            case PeerKind::Disconnect:
                disconnected = true;
                return;
            default:
                break;
        }
    }
}

void FakeClient::receiveTransfer(uint32_t type) {
    // Recorded first, so transferType reflects the opening frame even if the transfer then fails.
    transferType = type;
    DirectLoop loop;
    NetJobContext context;
    int32_t length = 0;
    context.endpoint = &session_;
    context.window = &loop;
    context.bufferSlot = &received;
    context.lengthSlot = &length;
    link::ProgrammerLink l;
    const uint32_t receiveType =
        type == link::JobSendProjectNet ? link::JobReceiveProject : link::JobReceiveFirmware;
    // A receive job gets length 0; the data's length comes back through lengthSlot into length.
    fillNetLink(l, context, 0, receiveType);
    uint8_t frame[link::kReceiveFrameLength];
    const int code = link::receiveStream(l, frame, link::kReceiveFrameLength);
    l.finish(&l);
    // received is cut to the length the job reported.
    received.resize(size_t(length));
    // The data must be sealed for the programmer opened here.
    bool good = code == link::CodeDone && chosen >= 0;
    if (good) {
        // The seal is checked against the id of the programmer chosen in serve, with the project
        // or firmware check picked by the opening frame.
        const uint8_t* id = script_.programmers[size_t(chosen)].data();
        good = type == link::JobSendProjectNet
                   ? codedata::checkProject(id, received.data(), received.size())
                   : firmware::checkFirmwarePackage(id, received.data(), received.size());
    }
    verdict = good ? link::CodeVerified : link::CodeUnusable;
    sendFrame(session_, encodePeer(good ? PeerKind::VerdictGood : PeerKind::VerdictUnusable));
    // After an unusable verdict nothing else is sent.
    if (!good) return;
    if (script_.leaveAfterVerdict) {
        sendFrame(session_, encodePeer(PeerKind::Disconnect));
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sendFrame(session_, encodePeerText(PeerKind::LogText, "下载初始化..."));
    // Total and position are both the full size, so the server sees the progress complete in one
    // step.
    sendFrame(session_, encodePeerNumber(PeerKind::ProgressTotal, uint32_t(received.size())));
    sendFrame(session_, encodePeerNumber(PeerKind::ProgressPosition, uint32_t(received.size())));
    sendFrame(session_,
              encodePeerText(PeerKind::LogText,
                             script_.succeed ? "@000255000操作成功!!" : "@255000000操作失败!!"));
    // With endJob false, no JobEnded ever follows.
    if (!script_.endJob) return;
    sendFrame(session_, encodePeer(PeerKind::JobEnded));
    // Only a successful firmware job goes on to the update phase, which ends with a second
    // JobEnded after its own texts.
    if (type != link::JobSendFirmwareNet || !script_.succeed) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (script_.updateCompletes) {
        sendFrame(session_, encodePeerText(PeerKind::LogText, "固件升级完成!!"));
    } else {
        sendFrame(session_, encodePeerText(PeerKind::LogText, "编程器无反应!!"));
        sendFrame(session_, encodePeerText(PeerKind::LogText, "固件升级失败!!"));
    }
    sendFrame(session_, encodePeer(PeerKind::JobEnded));
}

}  // namespace bx::remote::test
