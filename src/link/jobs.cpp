#include "link/jobs.h"

#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "link/frames.h"
#include "link/job_messages.h"
#include "link/procedures.h"
#include "link/usb_job_context.h"
#include "platform/window_loop.h"

namespace bx::link {

namespace {

// Worker threads still running. Never destroyed, so a worker finishing while
// the program exits does not touch a destroyed object.
struct RunningJobs {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;
};

RunningJobs& runningJobs() {
    static RunningJobs* jobs = new RunningJobs;
    return *jobs;
}

void jobEnded() {
    RunningJobs& jobs = runningJobs();
    std::lock_guard lock(jobs.mutex);
    if (--jobs.count == 0) jobs.idle.notify_all();
}

void sendText(WindowLoop& loop, const char* text) {
    loop.send(MsgJob, JobMsgText, reinterpret_cast<intptr_t>(text));
}

void sendKind(WindowLoop& loop, JobMessage kind) {
    loop.send(MsgJob, kind, 0);
}

// Download over raw blocks, then the programmer's verdict on what it received.
void runCommandFrameJob(WindowLoop& loop, ProgrammerLink& link) {
    const JobTexts* texts = jobTexts(link.jobType);
    if (sendStreamCommandFrames(link, link.jobType) != CodeDone) {
        sendText(loop, texts->failure);
        sendKind(loop, JobMsgFailed);
        return;
    }
    sendText(loop, kTextVerifying);
    int code = 0;
    if (readReply(link, nullptr, &code, kReplyTimeoutMs) && code == CodeVerified) {
        sendText(loop, kTextVerified);
        sendText(loop, texts->success);
        sendKind(loop, JobMsgSucceeded);
    } else {
        sendText(loop, kTextVerifyFailed);
        sendText(loop, texts->failure);
        sendKind(loop, JobMsgFailed);
    }
}

void runBlockFrameJob(WindowLoop& loop, ProgrammerLink& link) {
    if (sendStreamBlockFrames(link, link.jobType) != CodeDone) {
        sendKind(loop, JobMsgFailed);
        sendText(loop, kTextSendFailed);
        return;
    }
    if (readVerdict(link, kReplyTimeoutMs) == CodeVerified) {
        sendKind(loop, JobMsgSucceeded);
    } else {
        sendKind(loop, JobMsgFailed);
        sendText(loop, kTextVerifyFailed);
    }
}

void runReceiveJob(WindowLoop& loop, ProgrammerLink& link) {
    uint8_t frame[kReceiveFrameLength];
    if (receiveStream(link, frame, kReceiveFrameLength) == CodeDone) {
        sendKind(loop, JobMsgSucceeded);
    } else {
        sendKind(loop, JobMsgFailed);
        sendText(loop, kTextReceiveFailed);
    }
}

}  // namespace

int runJob(WindowLoop& loop, std::unique_ptr<ProgrammerLink> link) {
    if (!link) return 0;
    switch (link->jobType) {
        case JobFirmwareFile:
        case JobFirmwareHex:
        case JobDownload:
            runCommandFrameJob(loop, *link);
            break;
        case JobSendFirmwareNet:
        case JobSendProjectNet:
            runBlockFrameJob(loop, *link);
            break;
        case JobReceiveFirmware:
        case JobReceiveProject:
            runReceiveJob(loop, *link);
            break;
        default:
            break;  // no procedure: the job only ends
    }
    // The job lets go of what it borrowed before it says it ended: after
    // message 14 the owner may reuse the context (a network job's send
    // buffer) at once.
    if (link->finish) link->finish(link.get());
    sendKind(loop, JobMsgEnded);
    return 1;
}

int startJob(WindowLoop& loop, std::unique_ptr<ProgrammerLink>&& link) {
    RunningJobs& jobs = runningJobs();
    {
        std::lock_guard lock(jobs.mutex);
        ++jobs.count;
    }
    ProgrammerLink* raw = link.get();
    try {
        std::thread([&loop, raw] {
            runJob(loop, std::unique_ptr<ProgrammerLink>(raw));
            jobEnded();
        }).detach();
    } catch (const std::exception&) {
        // No thread: the job never runs, so the caller must not wait for its 14.
        jobEnded();
        return 0;
    }
    link.release();
    return 1;
}

namespace {

// The link of a USB job over buffer, or null (the caller keeps the buffer)
// when the records cannot be made or the buffer is over 2 GiB.
std::unique_ptr<ProgrammerLink> makeUsbLink(WindowLoop& loop, UsbPort& port,
                                            std::vector<uint8_t>& buffer, uint32_t jobType) {
    if (buffer.size() > size_t(INT32_MAX)) return nullptr;
    std::unique_ptr<UsbJobContext> context;
    std::unique_ptr<ProgrammerLink> link;
    try {
        context = std::make_unique<UsbJobContext>();
        link = std::make_unique<ProgrammerLink>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    context->port = &port;
    context->length = int32_t(buffer.size());
    context->window = &loop;
    context->texts = jobTexts(jobType);
    context->buffer = std::move(buffer);
    fillUsbLink(*link, context.release(), jobType);
    return link;
}

}  // namespace

int startUsbJob(WindowLoop& loop, UsbPort& port, std::vector<uint8_t>&& buffer, uint32_t jobType) {
    std::unique_ptr<ProgrammerLink> link = makeUsbLink(loop, port, buffer, jobType);
    if (!link) return 0;
    if (startJob(loop, std::move(link))) return 1;
    // Not started: the caller keeps its buffer.
    auto* unused = static_cast<UsbJobContext*>(link->context);
    buffer = std::move(unused->buffer);
    delete unused;
    return 0;
}

int runUsbJob(WindowLoop& loop, UsbPort& port, std::vector<uint8_t>&& buffer, uint32_t jobType) {
    std::unique_ptr<ProgrammerLink> link = makeUsbLink(loop, port, buffer, jobType);
    return link ? runJob(loop, std::move(link)) : 0;
}

int jobsRunning() {
    RunningJobs& jobs = runningJobs();
    std::lock_guard lock(jobs.mutex);
    return jobs.count;
}

void waitForJobs() {
    RunningJobs& jobs = runningJobs();
    std::unique_lock lock(jobs.mutex);
    jobs.idle.wait(lock, [&] { return jobs.count == 0; });
}

}  // namespace bx::link
