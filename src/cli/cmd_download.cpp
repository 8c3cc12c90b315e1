// braxo-cli download: the main window's offline download from the command
// line. The same steps on the same code: the combined image of the chip's
// regions and series, the custom ID, the HCS12 loader, the limit, the file
// names, the project sealed for the connected programmer and job 196.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chipdb/chip_database.h"
#include "chipdb/chip_list.h"
#include "cli/code_file_args.h"
#include "cli/device_choice.h"
#include "cli/download_job.h"
#include "cli/download_options.h"
#include "cli/download_params.h"
#include "cli/image_chip.h"
#include "cli/job_report.h"
#include "cli/parlink_api.h"
#include "cli/rack_download.h"
#include "cli/rack_report.h"
#include "cli/remote_download.h"
#include "cli/serial_ranges.h"
#include "codedata/chip_section.h"
#include "codedata/code_texts.h"
#include "codedata/compose_image.h"
#include "codedata/custom_id.h"
#include "codedata/download_project.h"
#include "codedata/outside_regions.h"
#include "codedata/project_seal.h"
#include "link/device_id.h"
#include "link/frames.h"
#include "link/job_messages.h"
#include "link/usb_port.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace bx::cli {

namespace {

using namespace bx::codedata;

// Printed to stdout by --help, with exit status 0. The exit statuses it lists are the ones the
// returns below produce: 0 from a verified download, 1 from fail and 2 from usageError.
const char kUsage[] =
    "usage: braxo-cli download --chip MODEL [--params FILE] [--limit N] [--fill XX]\n"
    "           [--id HEX --id-length N (--id-address HEX | --id-marker TEXT)]\n"
    "           [--id-stride N] [-d INDEX|ID|all|LIST] [--remote NAME|ADDR]\n"
    "           FILE[@ADDR]...\n"
    "\n"
    "Builds the download project from the code files as Braxo's \"离线下载\" does,\n"
    "seals it for the connected programmer and sends it (job 196). The job's log\n"
    "texts go to stderr, with a progress bar when stderr is a terminal.\n"
    "\n"
    "  --chip MODEL     the chip model from bxchip.cps in the data directory\n"
    "  --params FILE    the parameter block of a bx.dats saved by Braxo (its model\n"
    "                   must be MODEL); without it the data directory's bx.dats\n"
    "                   when it holds a block for MODEL, else the defaults of the\n"
    "                   model's family plug-in\n"
    "  --limit N        programming count limit (default: none)\n"
    "  --fill XX        fill byte (hexadecimal): every byte of the chip's regions\n"
    "                   without data gets it, as with \"填充\" checked\n"
    "  --id HEX         custom ID initial value (hexadecimal pairs, up to 24 bytes);\n"
    "  --id-length N    its length in bytes (1-24), and its address, either\n"
    "  --id-address HEX typed in, or\n"
    "  --id-marker TEXT the byte after the first occurrence of TEXT in the code\n"
    "  --id-stride N    with several programmers: the k-th (from 0, in the order\n"
    "                   of -d) starts its custom ID at the --id value + k x N, the\n"
    "                   ID read as one number, first byte most significant\n"
    "                   (default: the --limit count)\n"
    "  -d INDEX|ID      the programmer (number in 'braxo-cli list', or its id or an\n"
    "                   id prefix of at least 4 digits); may be left out when\n"
    "                   exactly one programmer is attached\n"
    "  -d all, -d LIST  every attached programmer, or several (numbers or ids\n"
    "                   separated by commas, e.g. -d 1,3): the project is made\n"
    "                   once, sealed for each and loaded into all of them at once;\n"
    "                   a summary line per programmer goes to stdout\n"
    "  --remote NAME|ADDR  the programmer of another PC on the network (a Braxo\n"
    "                   window or 'braxo-cli station'): the client of that name,\n"
    "                   found by a search, or at that IPv4 address. The project is\n"
    "                   sealed for the client's programmer (-d INDEX|ID chooses\n"
    "                   among several); its log texts and progress show here.\n"
    "                   Needs UDP ports 7730 and 7731 open between the two PCs\n"
    "  FILE[@ADDR]      code files in load order: .hex/.hxf/.hxb, .s19/.mot, or a\n"
    "                   .bin at hexadecimal address ADDR; later files lie over\n"
    "                   earlier ones\n"
    "\n"
    "Exit status 0 only when the programmer (every chosen programmer) verified\n"
    "the project (verdict 199); 1 when a download failed or could not start, 2 on\n"
    "a bad command line or serial ranges that would overlap or overflow.\n";

// The subcommand name passed to loadCodeFileArgument. A nonzero status from that call becomes this
// command's exit status unchanged.
constexpr char kCommand[] = "download";

// Exit status 2 covers bad command lines and also serial ranges that planSerialRanges refuses.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "braxo-cli download: %s (see --help)\n", problem.c_str());
    return 2;
}

// Exit status 1 for every failure after parsing. The reason passes through escapeControls before
// printing, since it can carry file names and texts from the parameter block or the library.
int fail(const std::string& why) {
    std::fprintf(stderr, "braxo-cli download: %s\n", escapeControls(why).c_str());
    return 1;
}

// Turns a buildDownloadProject status into the last stderr line. ProjectNoImage also stands when
// composition failed without a message of its own, because runDownload starts projectStatus at
// that value, so the line then reads "the code holds no data".
const char* projectProblem(int status) {
    switch (status) {
        case ProjectBadParams:
            return "the parameter block's sections do not fit in it";
        case ProjectNoImage:
            return "the code holds no data";
        case ProjectTooLarge:
            return "the image has too many blocks or too much data";
        default:
            return "the project cannot be built";
    }
}

// Opens the chosen programmers, one a port in the order chosen: one
// programmer, or several for "all" or a list; the reason when that fails.
std::string connect(const std::string& selector, ParlinkApi& api,
                    std::vector<std::unique_ptr<link::UsbPort>>* ports) {
    // Returns the empty string on success, else the reason. Nothing can be listed until the
    // programmer library is loaded, and a load failure's own text is the reason.
    std::string error;
    if (!api.load(&error)) return error;
    DeviceList list(api);
    std::vector<const uint8_t*> ids;
    // The ids are gathered in list order, so the indices chooseDevice and chooseDevices return are
    // positions in list, the same ones later given to takeSeveral.
    for (int i = 0; i < list.count(); ++i) ids.push_back(list.deviceId(i));
    std::vector<int> chosen;
    // "all" or a comma list goes to chooseDevices. Anything else, the empty selector included,
    // goes to chooseDevice, which yields at most one index (negative when none fits).
    if (namesSeveralDevices(selector)) {
        chosen = chooseDevices(ids, selector, &error);
    } else {
        const int index = chooseDevice(ids, selector, &error);
        if (index >= 0) chosen.push_back(index);
    }
    if (chosen.empty()) {
        // When no programmer is listed at all, the library's own problem text, if it has one, is
        // appended to the selection error to say why the list is empty.
        const std::string problem = api.problem();
        return list.count() == 0 && !problem.empty() ? error + ": " + problem : error;
    }
    bool kept = true;
    // Each chosen node gets a port of its own, in chosen order, built with the library's
    // freeDevList. kept turns false if any port has no node after attach, yet the loop still
    // attaches the rest.
    for (DevNode* node : list.takeSeveral(chosen)) {
        ports->push_back(std::make_unique<link::UsbPort>(api.freeDevList));
        ports->back()->attach(node);
        kept = kept && ports->back()->node;
    }
    return kept ? std::string() : "a programmer could not be kept open";
}

// Loads the project into every programmer of ports at once; the exit status.
int downloadToSeveral(const std::vector<std::unique_ptr<link::UsbPort>>& ports,
                      const std::vector<uint8_t>& project, const std::vector<SerialRange>& serials,
                      uint32_t serialLength, uint32_t startTick, bool terminal) {
    // ids and plan.ports are filled in the same pass, so the report's row k and the plan's port k
    // are the same programmer.
    std::vector<std::string> ids;
    RackPlan plan;
    for (const auto& port : ports) {
        ids.push_back(link::formatDeviceId(port->deviceId));
        plan.ports.push_back(port.get());
    }
    // The plan holds a pointer to the caller's project, which stays alive until runRackDownload
    // returns.
    plan.project = &project;
    plan.serials = serials;
    plan.serialLength = serialLength;
    plan.startTick = startTick;
    RackReport report(stderr, terminal, ids, terminalSize(STDERR_FILENO));
    // Without planned ranges the report shows no serial numbers.
    if (!serials.empty()) report.setSerials(serials, serialLength);
    runRackDownload(plan, report);
    // The per-programmer summary goes to stdout even when some failed; the exit status then comes
    // from allVerified.
    report.summary(stdout);
    if (report.allVerified()) return 0;
    // The last line names each programmer that failed, with its cause.
    return fail(report.notVerified());
}

}  // namespace

int runDownload(int argc, char** argv) {
    // Taken before anything else, so the seal, the rack plan and the remote download all get the
    // same start tick for the command.
    const uint32_t startTick = uint32_t(steadyTickMs());
    DownloadOptions o;
    std::string problem;
    if (!parseDownloadOptions(argc, argv, &o, &problem)) return usageError(problem);
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    chipdb::ChipList chips;
    if (chipdb::loadChipDatabase("bxchip.cps", false, &chips) != chipdb::ChipDbOk)
        return fail("cannot read the chip database " + dataPath("bxchip.cps"));
    const chipdb::ChipRecord* record = chipdb::findChipByModel(chips, o.model);
    if (!record) return fail("no chip model " + o.model + " in " + dataPath("bxchip.cps"));

    ParamChoice params;
    // chooseParamBlock picks between --params, the data directory's bx.dats and the family
    // defaults, and records in origin which one it used; origin is logged below.
    if (!chooseParamBlock(*record, o.paramsFile, &params, &problem)) return fail(problem);
    // A reference, so the custom ID fields written here, the loader check, the compose callback
    // and buildDownloadProject all work on the same bytes.
    std::vector<uint8_t>& block = params.block;
    // The custom ID fields go into the block before composition, because the compose callback
    // below passes this same block to resolveCustomId.
    if (o.customId.enabled && !writeCustomIdFields(o.customId, block))
        return fail("the parameter block has no whole options section for the custom ID");

    std::vector<CodeImage> files(o.files.size());
    std::vector<std::string> paths;
    for (size_t i = 0; i < o.files.size(); ++i) {
        // A failing file stops the command with the status loadCodeFileArgument gave. The paths
        // kept alongside are written into the project later by setProjectFiles.
        if (int status = loadCodeFileArgument(kCommand, o.files[i], &files[i])) return status;
        paths.push_back(codeFilePath(o.files[i]));
    }

    ParlinkApi api;
    std::vector<std::unique_ptr<link::UsbPort>> ports;
    // With --remote the programmer is the client's, attached once the project is made.
    problem = o.remote.empty() ? connect(o.device, api, &ports) : std::string();
    if (!problem.empty()) return fail(problem);
    // Several programmers count their serial numbers in ranges of their own.
    const bool several = namesSeveralDevices(o.device);
    std::vector<SerialRange> serials;
    // Ranges are planned only for several programmers with a custom ID, one range per opened port.
    // By the usage text, the k-th starts at the --id value plus k times the stride, so with stride
    // 100 the third of three starts 200 above the --id value. Overlap or overflow is a
    // command-line error, exit status 2.
    if (several && o.customId.enabled &&
        !planSerialRanges(o.customId.value, o.customId.length, int(ports.size()), o.idStride,
                          o.limit, &serials, &problem))
        return usageError(problem);

    // Decides whether the report draws a progress bar; the rack report later gets the same flag.
    const bool terminal = isatty(STDERR_FILENO);
    JobReport report(stderr, terminal);
    report.text("parameters: " + params.origin);
    report.text("数据加密处理...");

    std::vector<uint8_t> loader;
    // Only a block that asks for a loader reads one, under the name the block gives. An empty name
    // is shown as "?" in the reason.
    if (needsLoader(block)) {
        const std::string name = loaderName(block);
        // The window's own failure text is logged before exiting with status 1.
        if (!readLoaderFile(name, &loader)) {
            report.text("@255000000RAM.ini失败!!");
            return fail("the loader file " + dataPath(name.empty() ? "?" : name) +
                        " cannot be read");
        }
    }

    // The chip facts come from the block's chip section, as in the window.
    ChipContext chip = chipContextOfRecord(*record);
    // Starts from the database record, then chipContextFromParamBlock updates the context from the
    // block for the record's series.
    chipContextFromParamBlock(record->seriesId, block, &chip);
    ComposeRequest request;
    request.files = files;
    request.chip = &chip;
    request.fillOn = o.fillOn;
    request.fillText = o.fillText;
    // Called during composition with a loaded image. A marker not found in the code only logs a
    // text and does not stop the download.
    request.resolveCustomId = [&](const CodeImage& image) {
        if (resolveCustomId(o.customId, image, block) == CustomIdMarkerMissing)
            report.text(markerMissingText(o.customId));
    };
    ComposedImage composed;
    const int composeStatus = composeDownloadImage(request, &composed);
    std::vector<uint8_t> project;
    // Starts as ProjectNoImage so a failed composition falls into the failure branch without
    // building anything.
    int projectStatus = ProjectNoImage;
    if (composeStatus == ComposeOk)
        projectStatus = buildDownloadProject(block, composed, loader, &project);
    if (projectStatus != ProjectOk) {
        // When composeStatusMessage yields a message number (0 or more), its text is logged and
        // the reason names the image. Otherwise projectProblem describes projectStatus.
        const int message = composeStatusMessage(composeStatus);
        if (message >= 0) report.text(codeMessage(CodeMessageId(message)).text);
        report.text("数据解析错误!!");
        return fail(message >= 0 ? "the combined image cannot be made"
                                 : projectProblem(projectStatus));
    }
    // Data outside the chip's regions is reported in the log but does not stop the download.
    if (!composed.outside.empty())
        report.text("@255128000" + outsideRegionsText(composed.outside, chip.regions));
    // The limit and the file names are written into the finished project before any seal is
    // applied by this function.
    setProjectLimit(project, o.limit);
    setProjectFiles(project, paths);
    // The client logs its own start of the download.
    if (!o.remote.empty()) return downloadToClient(o, std::move(project), startTick, report);
    report.text("下载初始化...");
    if (several) {
        // A custom ID marker missing from the code leaves the project without one.
        if (projectCustomIdLength(project) == 0) serials.clear();
        return downloadToSeveral(ports, project, serials, o.customId.length, startTick, terminal);
    }

    // Not several, so connect opened exactly one port.
    link::UsbPort& port = *ports.front();
    // Sealed for this programmer's id with the command's start tick before the job takes ownership
    // of the bytes.
    sealProject(port.deviceId, project, startTick);
    // runDownloadJob returns false only when the job could not start. Every job message goes to
    // the report, which holds the outcome read afterwards.
    if (!runDownloadJob(port, std::move(project),
                        [&](uintptr_t kind, intptr_t value) { report.message(kind, value); }))
        return fail("the download job could not be started");
    if (report.succeeded()) return 0;
    // The last line names the cause, not only that the download failed.
    return fail("download failed: " +
                report.failureCause(link::jobTexts(link::JobDownload)->failure));
}

}  // namespace bx::cli
