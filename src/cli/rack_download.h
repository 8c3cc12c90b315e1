// Loading one project into several programmers at once: one worker thread
// per programmer seals its own copy of the project (with its own custom ID
// start value) and runs the download job on that thread, reporting to a
// RackReport; the calling thread renders the report until every job ended.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/rack_report.h"
#include "cli/serial_ranges.h"
#include "link/usb_port.h"

namespace bx::cli {

struct RackPlan {
    std::vector<link::UsbPort*> ports;              // the opened programmers, in list order
    const std::vector<uint8_t>* project = nullptr;  // built, limit and files written, not sealed
    std::vector<SerialRange> serials;  // empty: every copy keeps the project's custom ID
    uint32_t serialLength = 0;
    uint32_t startTick = 0;  // the command's start, for the payload key
};

// Runs every download to its end (the ports stay the caller's).
void runRackDownload(const RackPlan& plan, RackReport& report);

}  // namespace bx::cli
