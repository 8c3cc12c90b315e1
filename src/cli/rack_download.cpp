/*
 * Loads one project into every port of a RackPlan in parallel. runRackDownload starts one thread
 * per port running loadOne, which copies the project, writes that port's custom ID start value,
 * seals the copy for the port's device and runs the download job, passing each job message to the
 * shared RackReport. The calling thread renders the report until every member has ended, then
 * joins the threads.
 */
#include "cli/rack_download.h"

#include <exception>
#include <thread>

#include "codedata/custom_id.h"
#include "codedata/project_seal.h"
#include "link/frames.h"
#include "link/jobs.h"
#include "link/usb_port.h"
#include "platform/direct_loop.h"

namespace bx::cli {

namespace {

void loadOne(const RackPlan& plan, size_t k, RackReport& report) {
    report.started(k);
    link::UsbPort& port = *plan.ports[k];
    std::vector<uint8_t> project;
    try {
        project = *plan.project;
    } catch (const std::bad_alloc&) {
        report.failedBeforeJob(k, "no memory for its copy of the project");
        return;
    }
    // Ports past the end of the planned serial ranges keep the project's own custom ID.
    if (k < plan.serials.size() &&
        !codedata::setProjectCustomIdValue(project, plan.serials[k].first, plan.serialLength)) {
        report.failedBeforeJob(k, "the project has no room for the custom ID");
        return;
    }
    codedata::sealProject(port.deviceId, project, plan.startTick);
    // The job runs on this worker; its messages go straight to the report.
    DirectLoop loop;
    loop.setHandler(MsgJob, [&report, k](uintptr_t kind, intptr_t value) -> intptr_t {
        report.message(k, kind, value);
        return 0;
    });
    if (!link::runUsbJob(loop, port, std::move(project), link::JobDownload))
        report.failedBeforeJob(k, "the download job could not be started");
}

}  // namespace

void runRackDownload(const RackPlan& plan, RackReport& report) {
    std::vector<std::thread> workers;
    for (size_t k = 0; k < plan.ports.size(); ++k) {
        try {
            // std::thread copies its arguments, so cref and ref make every worker share the one
            // plan and the one report.
            workers.emplace_back(loadOne, std::cref(plan), k, std::ref(report));
        } catch (const std::exception&) {
            // Marking the member ended here keeps waitAndRender from waiting for a worker that
            // never ran.
            report.failedBeforeJob(k, "no thread for its download");
        }
    }
    while (report.waitAndRender()) {
    }
    // Shows anything queued after the last pass of the loop.
    report.render();
    for (std::thread& worker : workers) worker.join();
}

}  // namespace bx::cli
