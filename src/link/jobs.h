// Transfer jobs: a worker thread per job runs the stream procedure of the job
// type over a filled ProgrammerLink and reports to the main window with
// message bx::MsgJob (job_messages.h): 4, (12 start text), 5 ..., the outcome
// (12 texts, 15 or 16), and last 14.
//
// Lifetime rule: a job uses the WindowLoop (and, for USB jobs, the UsbPort)
// until its message 14 has been handled. The window must stay alive and keep
// the port while it is busy, i.e. until it has handled 14; before destroying
// the loop it calls waitForJobs(), which returns as soon as every worker has
// left (after 14 that takes only the freeing of the job's records). The worker
// threads are detached; nothing else of the window is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "link/programmer_link.h"

namespace bx {
class WindowLoop;
}

namespace bx::link {

struct UsbPort;

// Starts a job of jobType sending buffer to the programmer on port. 1 when
// started: the buffer then belongs to the job, which frees it on every path.
// 0 when the job could not be set up (no memory, no thread, a buffer larger
// than 2 GiB): nothing runs, no message comes and the caller keeps the buffer.
int startUsbJob(WindowLoop& loop, UsbPort& port, std::vector<uint8_t>&& buffer, uint32_t jobType);

// The same job run to its end on the calling thread, which receives every
// message itself (a loop that handles messages where they are sent, such as
// DirectLoop, avoids a thread switch per message). 1 once the job ran (its
// outcome is in its messages); 0 as for startUsbJob, nothing sent.
int runUsbJob(WindowLoop& loop, UsbPort& port, std::vector<uint8_t>&& buffer, uint32_t jobType);

// Starts the worker thread on a link filled by a transport. 1 when started
// (the job then owns and frees the link, after calling its finish); 0 when no
// thread could be created (the caller keeps the link).
int startJob(WindowLoop& loop, std::unique_ptr<ProgrammerLink>&& link);

// The worker: runs the procedure of the link's job type on the calling
// thread, sends the job's messages to loop, calls finish and frees the link.
// Returns 1 (0 for a null link).
int runJob(WindowLoop& loop, std::unique_ptr<ProgrammerLink> link);

// Blocks until no worker thread started by startUsbJob/startJob is left.
// Call it on the window thread only once the jobs have sent 14 (a worker
// blocked sending to this thread would wait for ever).
void waitForJobs();
// How many worker threads started by startUsbJob/startJob are still running.
int jobsRunning();

}  // namespace bx::link
