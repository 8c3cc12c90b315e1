/*
 * Plays one side of a network transfer around a HeadlessLoop that runs on thread_, the way a
 * window thread would. The constructor points context at the endpoint and at the received buffer
 * and length, installs three handlers and returns once ready_ is set, so loop_ is usable by then.
 * onWindow runs closures on that loop. A datagram that opens a transfer starts a receive job, and
 * job messages land in onJobMessage, which records them, sends the verdict and restarts the
 * receiver. With literal set, startLiteral drives the literal procedures on literalThread_ and
 * reports through the same MsgJob messages.
 */
#include "transfer_peer.h"

#include <algorithm>
#include <memory>

#include "link/frames.h"
#include "link/job_messages.h"
#include "link/jobs.h"
#include "link/programmer_link.h"
#include "literal_peer.h"
#include "platform/window_loop.h"
#include "remote/peer_messages.h"

namespace bx::remote::test {

using link::get16;

TransferPeer::TransferPeer(bool useLiteralProcedures) : literal(useLiteralProcedures) {
    context.endpoint = &endpoint;
    context.bufferSlot = &received;
    context.lengthSlot = &receivedLength;
    thread_ = std::thread([this] {
        HeadlessLoop loop;
        loop_ = &loop;
        context.window = &loop;
        // MsgUser carries the address of a std::function that lives in the caller of onWindow, so
        // calling through it is sound only while that caller is blocked in send.
        loop.setHandler(MsgUser, [](uintptr_t, intptr_t fn) -> intptr_t {
            (*reinterpret_cast<const std::function<void()>*>(fn))();
            return 0;
        });
        loop.setHandler(
            MsgJob, [this](uintptr_t kind, intptr_t value) { return onJobMessage(kind, value); });
        setNetworkHandler(loop, [this](const NetDatagram& d) {
            // Only bare block headers in the block format matter here; peer messages and anything
            // else are ignored.
            if (d.length != int(link::kBlockHeader) || get16(d.data + 2) != link::kBlockFormat)
                return;
            // Only the low byte of the code field names the job or result.
            const int code = get16(d.data + 4) & 0xFF;
            // jobStarted lets only the first opening frame start a job; a repeated one falls
            // through.
            if ((code == link::JobSendProjectNet || code == link::JobSendFirmwareNet) &&
                !jobStarted) {
                // The opening of a transfer: the job becomes the socket's reader.
                jobStarted = true;
                d.endpoint->stopReceiver();
                // A project send opens a JobReceiveProject, a firmware send a JobReceiveFirmware.
                const uint32_t type = code == link::JobSendProjectNet ? link::JobReceiveProject
                                                                      : link::JobReceiveFirmware;
                if (literal)
                    startLiteral(type, 0);
                else
                    startNetJob(context, 0, type);
            } else if (code == link::CodeDone && verdicts > 0) {
                sendVerdict();  // the closing frame again: its answer was lost
            }
        });
        // Set only after every handler is in place, since the constructor spins on it and callers
        // may use loop_ at once.
        ready_ = true;
        // The loop runs until the destructor sets stop_, or one hour (3600 × 1000 ms) at most.
        loop.runUntil([this] { return stop_.load(); }, 3600 * 1000);
        endpoint.close();
        loop_ = nullptr;
    });
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TransferPeer::~TransferPeer() {
    // The literal thread and any net job report to this loop, so both are waited for before stop_
    // ends it.
    if (literalThread_.joinable()) literalThread_.join();
    link::waitForJobs();
    stop_ = true;
    thread_.join();
}

void TransferPeer::onWindow(const std::function<void()>& fn) {
    loop_->send(MsgUser, 0, reinterpret_cast<intptr_t>(&fn));
}

void TransferPeer::listenAsClient() {
    onWindow([this] { endpoint.startReceiver(0, *loop_); });
}

void TransferPeer::sendAsServer(const Bytes& data) {
    // Capturing data by reference relies on onWindow waiting for the closure to finish.
    onWindow([&] {
        context.buffer = data;
        // Marking the job as started keeps an incoming opening frame from starting a second one on
        // this peer.
        jobStarted = true;
        if (literal)
            startLiteral(link::JobSendProjectNet, uint32_t(data.size()));
        else
            startNetJob(context, uint32_t(data.size()), link::JobSendProjectNet);
    });
}

// The literal procedures on a thread of their own, reporting as a job does.
void TransferPeer::startLiteral(uint32_t jobType, uint32_t length) {
    literalThread_ = std::thread([this, jobType, length] {
        link::ProgrammerLink l;
        fillNetLink(l, context, length, jobType);
        WindowLoop& w = *context.window;
        if (jobType == link::JobSendProjectNet) {
            // A send succeeds only if the stream ended with CodeDone and the receiver's verdict
            // was CodeVerified; a receive needs only CodeDone.
            bool good = literal::sendStreamBlockFrames(l, jobType) == link::CodeDone &&
                        literal::readVerdict(l) == link::CodeVerified;
            w.send(MsgJob, good ? link::JobMsgSucceeded : link::JobMsgFailed, 0);
        } else {
            uint8_t frame[1024];
            bool good = literal::receiveStream(l, frame, 1024) == link::CodeDone;
            w.send(MsgJob, good ? link::JobMsgSucceeded : link::JobMsgFailed, 0);
        }
        // JobMsgEnded follows the outcome in both branches, and it is what lets waitEnded return.
        w.send(MsgJob, link::JobMsgEnded, 0);
        l.finish(&l);
    });
}

void TransferPeer::sendVerdict() {
    const Bytes v = encodePeer(PeerKind::VerdictGood);
    endpoint.reply(v.data(), int(v.size()));
    ++verdicts;
}

intptr_t TransferPeer::onJobMessage(uintptr_t kind, intptr_t value) {
    kinds.push_back(kind);
    // For text messages, value points to a C string, which is copied before the message returns.
    if (kind == link::JobMsgText && value) texts.emplace_back(reinterpret_cast<const char*>(value));
    const bool receiving =
        context.jobType == link::JobReceiveProject || context.jobType == link::JobReceiveFirmware;
    if (kind == link::JobMsgSucceeded && receiving) sendVerdict();
    if (kind == link::JobMsgEnded) {
        // Once a receive job ends, the receiver is started again, so a repeated closing frame
        // reaches the network handler and gets the verdict again.
        if (receiving) endpoint.startReceiver(0, *loop_);
        ended = true;
    }
    return 0;
}

bool TransferPeer::waitEnded(unsigned timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    while (!ended) {
        // Elapsed time is compared in milliseconds, with a poll every 2 ms.
        if (secondsSince(start) * 1000 > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int TransferPeer::succeeded() const {
    return int(std::count(kinds.begin(), kinds.end(), uintptr_t(link::JobMsgSucceeded)));
}

int TransferPeer::failed() const {
    return int(std::count(kinds.begin(), kinds.end(), uintptr_t(link::JobMsgFailed)));
}

}  // namespace bx::remote::test
