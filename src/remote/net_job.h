// Transfer jobs over the network: the network filling of a ProgrammerLink,
// so the block-frame stream procedures run jobs 177-180 over the session
// endpoint. Job messages (bx::MsgJob) go to the context's window as for USB
// jobs; the job texts name the remote side.
//
// The session endpoint's receiver must be stopped while a job runs: the
// job's read is then the socket's only reader (restart it after message 14).
#pragma once

#include <cstdint>
#include <vector>

#include "remote/net_endpoint.h"

namespace bx {
class WindowLoop;
}
namespace bx::link {
struct ProgrammerLink;
}

namespace bx::remote {

// The largest stream a receive job accepts; a larger announced size is
// refused (252) before anything is allocated.
constexpr uint32_t kMaxReceiveLength = 64u << 20;

extern const char* const kTextReceiveStart;  // "开始接收数据..."
extern const char* const kTextSendStart;     // "开始发送数据..."
extern const char* const kTextNoRemote;      // "远程无响应!!!"

// One record in the owner (the main window), reused for every network job.
// While a job runs it belongs to the job's thread; the owner touches it
// again only inside the job's messages (sent synchronously) or after 14.
struct NetJobContext {
    NetEndpoint* endpoint = nullptr;  // the session endpoint
    std::vector<uint8_t> buffer;      // send jobs: the outgoing data, freed at the end
    int32_t position = 0;             // bytes handed out or stored so far
    WindowLoop* window = nullptr;
    uint32_t jobType = 0;  // 177, 178 (receive), 179, 180 (send)
    // Receive jobs: the owner's variables that get the received data (sized
    // on the announcement) and the count stored so far.
    std::vector<uint8_t>* bufferSlot = nullptr;
    int32_t* lengthSlot = nullptr;
    const char* startText = nullptr;  // logged when the data phase starts (set by the start)
};

// Starts a job of jobType on a worker thread over context (send jobs send
// context.buffer, streamLength bytes of it). 1 when started; 0 when it could
// not be (no memory, no thread, nothing to send with). position is reset.
int startNetJob(NetJobContext& context, uint32_t streamLength, uint32_t jobType);

// Fills link with the network operations over context, as startNetJob does
// (for running a procedure on a thread of the caller's own).
void fillNetLink(link::ProgrammerLink& link, NetJobContext& context, uint32_t streamLength,
                 uint32_t jobType);

}  // namespace bx::remote
