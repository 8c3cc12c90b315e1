/*
 * Gives a ProgrammerLink its USB operations; each one casts link->context back to a UsbJobContext
 * and forwards to that context's port or window. fillUsbLink hands the context to the link and
 * usbFinish deletes it, so the context must come from new and finish may run only once per fill.
 */
#include "link/usb_job_context.h"

#include "link/frames.h"
#include "link/usb_port.h"
#include "platform/window_loop.h"

namespace bx::link {

namespace {

UsbJobContext& contextOf(ProgrammerLink* link) {
    return *static_cast<UsbJobContext*>(link->context);
}

int usbWrite(ProgrammerLink* link, const uint8_t* data, int length) {
    return contextOf(link).port->write(data, length);
}

int usbRead(ProgrammerLink* link, uint8_t* buffer, int capacity, int timeoutMs) {
    return contextOf(link).port->read(buffer, capacity, timeoutMs);
}

int usbNextChunk(ProgrammerLink* link, const uint8_t** out, int maximum) {
    UsbJobContext& ctx = contextOf(link);
    int32_t end = ctx.length;
    // Hands out no more than streamLength even when the buffer is longer: a buffer of 1000 bytes
    // with streamLength 600 gives 600 bytes.
    if (int64_t(link->streamLength) < end) end = int32_t(link->streamLength);
    // position lives in the context, so each call continues where the previous one stopped.
    return takeChunk(ctx.buffer.data(), end, &ctx.position, maximum, out);
}

void sendText(UsbJobContext& ctx, const char* text) {
    // The message carries the pointer, not the characters.
    if (text) ctx.window->send(MsgJob, JobMsgText, reinterpret_cast<intptr_t>(text));
}

int usbNotify(ProgrammerLink* link, int kind, uint32_t value) {
    UsbJobContext& ctx = contextOf(link);
    switch (kind) {
        case NotifyCode:
            // Only these three codes produce text, and the start text also needs a JobTexts set.
            if (value == CodeStarted) sendText(ctx, ctx.texts ? ctx.texts->start : nullptr);
            if (value == CodeNoResponse) sendText(ctx, kTextNoResponse);
            if (value == CodeTransferError) sendText(ctx, kTextTransferError);
            break;
        case NotifyTotal:
            ctx.window->send(MsgJob, JobMsgTotal, intptr_t(value));
            break;
        case NotifyProgress:
            ctx.window->send(MsgJob, JobMsgProgress, intptr_t(value));
            break;
        default:
            break;
    }
    // Returns 1 for every kind, including the kinds it ignores.
    return 1;
}

void usbFinish(ProgrammerLink* link) {
    delete static_cast<UsbJobContext*>(link->context);
    link->context = nullptr;
}

}  // namespace

void fillUsbLink(ProgrammerLink& link, UsbJobContext* ctx, uint32_t jobType) {
    link.context = ctx;
    link.streamLength = uint32_t(ctx->length);
    link.exchangeCount = 0;
    link.jobType = jobType;
    link.write = usbWrite;
    link.read = usbRead;
    link.nextChunk = usbNextChunk;
    link.storeChunk = nullptr;
    link.notify = usbNotify;
    link.finish = usbFinish;
}

}  // namespace bx::link
