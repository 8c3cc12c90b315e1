/*
 * Runs a download job on a DirectLoop whose job-message handler forwards each kind and value to
 * the caller's function, and returns what link::runUsbJob returns.
 */
#include "cli/download_job.h"

#include "link/frames.h"
#include "link/jobs.h"
#include "platform/direct_loop.h"

namespace bx::cli {

int runDownloadJob(link::UsbPort& port, std::vector<uint8_t>&& project,
                   const JobMessageFn& onMessage) {
    DirectLoop loop;
    loop.setHandler(MsgJob, [&onMessage](uintptr_t kind, intptr_t value) -> intptr_t {
        onMessage(kind, value);
        return 0;
    });
    return link::runUsbJob(loop, port, std::move(project), link::JobDownload);
}

}  // namespace bx::cli
