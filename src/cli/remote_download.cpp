#include "cli/remote_download.h"

#include "cli/remote_server.h"
#include "codedata/project_seal.h"
#include "link/frames.h"

namespace bx::cli {

int downloadToClient(const DownloadOptions& options, std::vector<uint8_t>&& project,
                     uint32_t startTick, JobReport& report) {
    RemoteServer server("download", report, options.device);
    remote::DeviceId id{};
    if (int status = server.open(options.remote, &id)) return status;
    // The client's model label and log show the model chosen here.
    server.session().sendModelName(options.model);
    codedata::sealProject(id.data(), project, startTick);
    return server.send(link::JobSendProjectNet, std::move(project));
}

}  // namespace bx::cli
