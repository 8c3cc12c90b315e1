// Job 196 as braxo-cli runs it: on the calling thread, each job message
// handed straight to the caller's function (no window thread, no wake-up
// per piece).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "link/usb_port.h"

namespace bx::cli {

using JobMessageFn = std::function<void(uintptr_t kind, intptr_t value)>;

// Sends the sealed project to the programmer on port and waits for its
// verdict; every message goes to onMessage on this thread. 1 once the job
// ran (its outcome is in the messages), 0 when it could not be set up.
int runDownloadJob(link::UsbPort& port, std::vector<uint8_t>&& project,
                   const JobMessageFn& onMessage);

}  // namespace bx::cli
