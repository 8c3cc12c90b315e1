// download --remote: the built project sealed for the client's programmer
// and sent to it over the remote session.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/download_options.h"
#include "cli/job_report.h"

namespace bx::cli {

// The exit status: 0 only when the client's programmer verified the project.
int downloadToClient(const DownloadOptions& options, std::vector<uint8_t>&& project,
                     uint32_t startTick, JobReport& report);

}  // namespace bx::cli
