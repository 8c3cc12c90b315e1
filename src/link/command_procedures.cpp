// The command-frame procedures: commands with an 8-byte reply, raw blocks and
// the download over raw blocks, and port commands outside jobs.
#include "link/procedures.h"
#include "link/usb_port.h"

namespace bx::link {

namespace {

// The code is only the low byte of the offset-4 field, so 0x01FD reads as 253.
int codeOf(const uint8_t* reply) {
    return get16(reply + 4) & 0xFF;
}

// Every frame written here is a bare header with length 8 and no payload.
void writeCommand(ProgrammerLink& link, uint16_t command, uint16_t parameter, uint16_t extra) {
    uint8_t frame[kCommandHeader];
    CommandFrame{uint16_t(kCommandHeader), command, parameter, extra}.write(frame);
    link.write(&link, frame, int(kCommandHeader));
}

}  // namespace

CommandFrame sendCommand(ProgrammerLink& link, uint16_t command, uint16_t parameter) {
    writeCommand(link, command, parameter, 0);
    uint8_t reply[kCommandHeader] = {};
    // A reply shorter than a header is no reply: its fields would be missing.
    int n = link.read(&link, reply, int(kCommandHeader), kReplyTimeoutMs);
    // Defaults to code 244 and extra 0, with the command cut to its low byte (0x0101 reports 1).
    // Reply fields replace these only once a full header arrived.
    CommandFrame result{uint16_t(kCommandHeader), uint16_t(command & 0xFF), CodeNoReply, 0};
    if (n < int(kCommandHeader)) return result;
    result.parameter = uint16_t(codeOf(reply));
    result.extra = get16(reply + 6);
    return result;
}

void postCommand(ProgrammerLink& link, uint16_t command, uint16_t parameter, uint16_t extra) {
    writeCommand(link, command, parameter, extra);
}

bool readReply(ProgrammerLink& link, int* command, int* code, int timeoutMs) {
    uint8_t reply[kCommandHeader] = {};
    // The reply's command field is reported but not checked against anything sent.
    if (link.read(&link, reply, int(kCommandHeader), timeoutMs) < int(kCommandHeader)) return false;
    if (command) *command = get16(reply + 2);
    if (code) *code = codeOf(reply);
    return true;
}

CommandFrame sendRawBlock(ProgrammerLink& link, const uint8_t* data, int length, int timeoutMs) {
    // Starting at 251 means a time-out on any attempt, or 250 on all five sends, returns 251.
    CommandFrame result{uint16_t(kCommandHeader), 1, CodeAbort, 0};
    for (int send = 0; send < kRawBlockAttempts; ++send) {
        link.write(&link, data, length);
        uint8_t reply[kCommandHeader] = {};
        // A missing or short reply ends the attempts at once; only an explicit 250 sends the same
        // bytes again.
        if (link.read(&link, reply, int(kCommandHeader), timeoutMs) < int(kCommandHeader)) break;
        int code = codeOf(reply);
        if (code == CodeResend) continue;
        result.parameter = uint16_t(code);
        result.extra = get16(reply + 6);
        break;
    }
    return result;
}

int sendStreamCommandFrames(ProgrammerLink& link, uint32_t jobType) {
    // The job type travels as the opening command's parameter, and only 253 lets the exchange go
    // on; each refusal is notified and its code returned.
    CommandFrame reply = sendCommand(link, 1, uint16_t(jobType));
    if (reply.parameter != CodeReady) {
        notifyLink(link, NotifyCode, CodeNoResponse);
        return reply.parameter;
    }
    // The size announcement is the only big-endian number of the exchange.
    const uint32_t total = link.streamLength;
    // For example, a total of 0x00012345 goes out as the bytes 00 01 23 45.
    const uint8_t size[4] = {uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8),
                             uint8_t(total)};
    reply = sendRawBlock(link, size, 4, kSizeTimeoutMs);
    if (reply.parameter != CodeReady) {
        notifyLink(link, NotifyCode, CodeSizeRefused);
        return reply.parameter;
    }
    notifyLink(link, NotifyTotal, total);
    notifyLink(link, NotifyCode, CodeStarted);

    uint32_t sent = 0;
    for (;;) {
        // Each reply names the size of the piece the programmer takes next.
        const uint8_t* piece = nullptr;
        // The chunk source is asked for at most reply.extra bytes; the first limit comes from the
        // size reply, later ones from each piece's reply.
        int n = link.nextChunk(&link, &piece, reply.extra);
        // A zero, negative or oversized piece ends the loop, and the count then decides between
        // success and 246.
        if (n <= 0 || n > reply.extra) break;
        reply = sendRawBlock(link, piece, n, kReplyTimeoutMs);
        if (reply.parameter != CodeReady) {
            notifyLink(link, NotifyCode, CodeTransferError);
            return reply.parameter;
        }
        sent += uint32_t(n);
        notifyLink(link, NotifyProgress, sent);
    }
    // Both a stream that ran dry early and one longer than announced end here.
    if (sent != total) {
        notifyLink(link, NotifyCode, CodeShortStream);
        return CodeShortStream;
    }
    // The closing command carries 249 as its parameter, and any other answer, 244 included, counts
    // as 245.
    reply = sendCommand(link, 1, CodeDone);
    return reply.parameter == CodeDone ? CodeDone : CodeTransferError;
}

int portCommand(UsbPort& port, uint16_t command, uint16_t parameter, uint8_t* reply,
                int replyCapacity, int* replyLength) {
    uint8_t frame[kCommandHeader];
    CommandFrame{uint16_t(kCommandHeader), command, parameter, 0}.write(frame);
    port.write(frame, int(kCommandHeader));
    uint8_t local[kCommandHeader] = {};
    // A null or too-small reply buffer falls back to a header-sized local one, so the code at
    // offset 4 always has room.
    if (!reply || replyCapacity < int(kCommandHeader)) {
        reply = local;
        replyCapacity = int(kCommandHeader);
    }
    int n = port.read(reply, replyCapacity, kPortTimeoutMs);
    if (replyLength) *replyLength = n;
    // A short read still reports its real byte count through replyLength while the result is 244.
    return n < int(kCommandHeader) ? int(CodeNoReply) : codeOf(reply);
}

}  // namespace bx::link
