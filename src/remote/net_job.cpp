/*
 * Runs transfer jobs over the session endpoint by giving a ProgrammerLink a set of network
 * callbacks that all reach one NetJobContext through the link's context pointer. Writes go to the
 * endpoint's reply address and reads come from receive(). Send jobs hand out chunks of
 * context.buffer, bounded by streamLength; receive jobs size the owner's bufferSlot when the total
 * is announced, then copy chunks into it. The nextChunk and storeChunk callbacks share
 * context.position, which fillNetLink resets. Notifications become MsgJob messages to the
 * context's window.
 */
#include "remote/net_job.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "link/frames.h"
#include "link/job_messages.h"
#include "link/jobs.h"
#include "link/programmer_link.h"
#include "platform/window_loop.h"

namespace bx::remote {

using link::ProgrammerLink;

const char* const kTextReceiveStart = "开始接收数据...";
const char* const kTextSendStart = "开始发送数据...";
const char* const kTextNoRemote = "远程无响应!!!";

namespace {

// Valid only on links filled by fillNetLink, which stores a NetJobContext pointer in context.
NetJobContext& contextOf(ProgrammerLink* l) {
    return *static_cast<NetJobContext*>(l->context);
}

bool isReceiveJob(uint32_t jobType) {
    return jobType == link::JobReceiveFirmware || jobType == link::JobReceiveProject;
}

// The target is whatever reply address the endpoint last took from sendTo, receive or lockToPeer.
int netWrite(ProgrammerLink* l, const uint8_t* data, int length) {
    return contextOf(l).endpoint->reply(data, length);
}

// Turns -1 (no socket or a failed read) into 0, so the procedures treat a failure like a time-out.
int netRead(ProgrammerLink* l, uint8_t* buffer, int capacity, int timeoutMs) {
    int n = contextOf(l).endpoint->receive(buffer, capacity, timeoutMs);
    return n < 0 ? 0 : n;
}

// The chunk end is the smaller of the buffer size and streamLength; with a 1000-byte buffer and
// streamLength 600, chunks stop at 600. takeChunk advances ctx.position.
int netNextChunk(ProgrammerLink* l, const uint8_t** out, int maximum) {
    NetJobContext& ctx = contextOf(l);
    int64_t end = int64_t(ctx.buffer.size());
    if (int64_t(l->streamLength) < end) end = int64_t(l->streamLength);
    return link::takeChunk(ctx.buffer.data(), int32_t(end), &ctx.position, maximum, out);
}

// Receive jobs only: refuses a null slot, a negative length, or any write past the size set when
// the total was announced; lengthSlot mirrors position so the owner sees the running count.
int netStoreChunk(ProgrammerLink* l, const uint8_t* data, int length) {
    NetJobContext& ctx = contextOf(l);
    if (!ctx.bufferSlot || length < 0) return 0;
    std::vector<uint8_t>& target = *ctx.bufferSlot;
    // Never beyond what was announced.
    if (size_t(ctx.position) + size_t(length) > target.size()) return 0;
    std::memcpy(target.data() + ctx.position, data, size_t(length));
    ctx.position += length;
    if (ctx.lengthSlot) *ctx.lengthSlot = ctx.position;
    return 1;
}

// The text travels as an intptr_t pointer, so it must outlive the message; every caller here
// passes a constant.
void sendText(NetJobContext& ctx, const char* text) {
    if (text) ctx.window->send(MsgJob, link::JobMsgText, reinterpret_cast<intptr_t>(text));
}

// Returns CodeReady unless a receive job's announced total is refused with CodeBadSize.
int netNotify(ProgrammerLink* l, int kind, uint32_t value) {
    NetJobContext& ctx = contextOf(l);
    switch (kind) {
        case link::NotifyCode:
            if (value == link::CodeStarted) sendText(ctx, ctx.startText);
            if (value == link::CodeNoResponse) sendText(ctx, kTextNoRemote);
            if (value == link::CodeTransferError) sendText(ctx, link::kTextTransferError);
            break;
        case link::NotifyTotal:
            ctx.window->send(MsgJob, link::JobMsgTotal, intptr_t(value));
            if (isReceiveJob(l->jobType)) {
                // The total message is already posted before the check; the INT32_MAX bound keeps
                // the size within the int32_t position, and the refusal happens before any
                // allocation.
                if (value > uint32_t(INT32_MAX) || value > kMaxReceiveLength || !ctx.bufferSlot)
                    return link::CodeBadSize;
                try {
                    ctx.bufferSlot->assign(value, 0);
                } catch (const std::bad_alloc&) {
                    return link::CodeBadSize;
                }
            }
            break;
        case link::NotifyProgress:
            ctx.window->send(MsgJob, link::JobMsgProgress, intptr_t(value));
            break;
        default:
            break;
    }
    return link::CodeReady;
}

// Send jobs free the outgoing buffer; receive jobs leave it, since their data lives in bufferSlot.
void netFinish(ProgrammerLink* l) {
    NetJobContext& ctx = contextOf(l);
    if (!isReceiveJob(l->jobType)) {
        ctx.buffer.clear();
        ctx.buffer.shrink_to_fit();
    }
}

}  // namespace

// Receive jobs start with streamLength 0, because the size arrives later through NotifyTotal.
void fillNetLink(ProgrammerLink& l, NetJobContext& context, uint32_t streamLength,
                 uint32_t jobType) {
    context.position = 0;
    context.jobType = jobType;
    context.startText = isReceiveJob(jobType) ? kTextReceiveStart : kTextSendStart;
    l.context = &context;
    l.streamLength = isReceiveJob(jobType) ? 0 : streamLength;
    l.exchangeCount = 0;
    l.jobType = jobType;
    l.write = netWrite;
    l.read = netRead;
    l.nextChunk = netNextChunk;
    l.storeChunk = netStoreChunk;
    l.notify = netNotify;
    l.finish = netFinish;
}

// A send job whose streamLength exceeds the buffer is refused. Ownership of the link passes to
// link::startJob, whose result is returned.
int startNetJob(NetJobContext& context, uint32_t streamLength, uint32_t jobType) {
    if (!context.endpoint || !context.window) return 0;
    if (!isReceiveJob(jobType) && streamLength > context.buffer.size()) return 0;
    std::unique_ptr<ProgrammerLink> l;
    try {
        l = std::make_unique<ProgrammerLink>();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    fillNetLink(*l, context, streamLength, jobType);
    return link::startJob(*context.window, std::move(l));
}

}  // namespace bx::remote
