// Transfer jobs of the main window: starting one on the connected programmer
// and the messages its worker thread sends (progress bar 1017, the log, the
// busy flag).
#include <chrono>
#include <climits>
#include <thread>

#include "app/main_window.h"
#include "app/main_window_control.h"
#include "app/main_window_ids.h"
#include "link/frames.h"
#include "link/job_messages.h"
#include "link/jobs.h"

namespace bx::app {

namespace {

int progressValue(intptr_t value) {
    return value < 0 ? 0 : value > INT_MAX ? INT_MAX : int(value);
}

}  // namespace

std::string jobStatusText(uint32_t jobType) {
    switch (jobType) {
        case link::JobDownload:
        case link::JobReceiveProject:
        case link::JobSendProjectNet:
            return "正在下载...";
        case link::JobFirmwareFile:
        case link::JobFirmwareHex:
        case link::JobReceiveFirmware:
        case link::JobSendFirmwareNet:
            return "正在升级固件...";
        default:
            return "正在操作...";
    }
}

void markJobStarted(MainWindow& w, uint32_t jobType) {
    w.busy = true;
    w.jobStatus = jobStatusText(jobType);
    // The bar starts empty: the last job's end (full, or where it failed)
    // does not stand for this one.
    w.dialog().setRange(kProgressBar, 0, 100);
    w.dialog().setPosition(kProgressBar, 0);
    w.refreshState();  // download and firmware update greyed until the job ends
}

bool startPortJob(MainWindow& w, std::vector<uint8_t>&& buffer, uint32_t jobType) {
    if (!w.port || w.busy) return false;
    if (!link::startUsbJob(w.loop(), *w.port, std::move(buffer), jobType)) return false;
    markJobStarted(w, jobType);
    return true;
}

intptr_t handleJobMessage(MainWindow& w, uintptr_t kind, intptr_t value) {
    if (w.hooks.jobMessage && w.hooks.jobMessage(kind, value)) return 0;
    ui::Dialog& d = w.dialog();
    switch (kind) {
        case link::JobMsgTotal:
            d.setRange(kProgressBar, 0, progressValue(value));
            d.setPosition(kProgressBar, 0);
            break;
        case link::JobMsgProgress:
            d.setPosition(kProgressBar, progressValue(value));
            break;
        case link::JobMsgText:
            if (value) w.logLine(reinterpret_cast<const char*>(value));
            break;
        case link::JobMsgEnded:
            w.busy = false;
            w.jobStatus.clear();
            w.refreshState();
            break;
        default:  // 15, 16: the outcome is in the log already
            break;
    }
    return 0;
}

void finishJobs(MainWindow& w) {
    // A worker may be waiting for the window to handle its message: keep
    // handling them until every worker has left.
    while (link::jobsRunning() > 0) {
        w.loop().processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace bx::app
