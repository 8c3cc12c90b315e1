// The USB filling of a ProgrammerLink: the job context of a local programmer
// job and the operations that forward to its UsbPort.
#pragma once

#include <cstdint>
#include <vector>

#include "link/job_messages.h"
#include "link/programmer_link.h"

namespace bx {
class WindowLoop;
}

namespace bx::link {

struct UsbPort;

struct UsbJobContext {
    UsbPort* port = nullptr;
    std::vector<uint8_t> buffer;  // the outgoing data, owned by the job
    int32_t length = 0;           // buffer length
    int32_t position = 0;         // bytes handed out so far
    WindowLoop* window = nullptr;
    const JobTexts* texts = nullptr;  // job types 187, 188, 196 only
};

// Fills link for a USB job: context = ctx (which the link then owns; finish
// frees it with its buffer), streamLength = ctx->length, the port's write and
// read, nextChunk from the buffer, no storeChunk, the USB notify.
void fillUsbLink(ProgrammerLink& link, UsbJobContext* ctx, uint32_t jobType);

}  // namespace bx::link
