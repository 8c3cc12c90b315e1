// braxo-cli firmware update: the main window's firmware update from the
// command line. The same package and the same step machine, on a headless
// loop whose clock follows the real one; the job's log texts on stderr.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/job_report.h"
#include "cli/open_programmer.h"
#include "cli/remote_server.h"
#include "cli/remote_target.h"
#include "firmware/firmware_update.h"
#include "firmware/update_source.h"
#include "link/device_id.h"
#include "link/frames.h"
#include "link/job_messages.h"
#include "link/jobs.h"
#include "platform/clock.h"
#include "platform/headless_loop.h"

namespace bx::cli {

namespace {

// Printed for --help or -h anywhere in the update's arguments, with exit status 0.
const char kUsage[] =
    "usage: braxo-cli firmware update [-d INDEX|ID] [--remote NAME|ADDR]\n"
    "           FILE.binbx|FILE.hex\n"
    "\n"
    "Updates the firmware of the connected programmer, as Braxo's \"固件更新\"\n"
    "does: an encrypted firmware file (.binbx) or a firmware HEX file (.hex, one\n"
    "block at 0x08006000, at most 0x1A000 bytes) is sealed for the programmer,\n"
    "which is asked to enter its update mode, gets the package and restarts into\n"
    "the new firmware. The whole update must be over within 30 seconds.\n"
    "\n"
    "  -d INDEX|ID   the programmer (number in 'braxo-cli list', or its id or an\n"
    "                id prefix of at least 4 digits); may be left out when\n"
    "                exactly one programmer is attached\n"
    "  --remote NAME|ADDR  the programmer of another PC on the network (a Braxo\n"
    "                window or 'braxo-cli station'): the client of that name,\n"
    "                found by a search, or at that IPv4 address. The package is\n"
    "                sealed for the client's programmer (-d chooses among\n"
    "                several) and sent to the client, which runs the update; its\n"
    "                log texts and progress show here. Exit status 0 once the\n"
    "                client found its programmer again with the new firmware\n"
    "                (\"固件升级完成!!\").\n"
    "                Needs UDP ports 7730 and 7731 open between the two PCs\n"
    "\n"
    "The log texts go to stderr; on a terminal also a progress bar for the\n"
    "package and a line for each phase. Afterwards the programmer's id and new\n"
    "firmware version go to stdout.\n"
    "Exit status 0 only after \"固件升级完成!!\", 1 for every failure, 2 for bad\n"
    "usage.\n";

// Each pass of the waiting loop pumps the loop's messages for this long, then moves its clock by
// the real time that passed.
constexpr unsigned kSliceMs = 50;  // real time between two moves of the loop's clock

int usageError(const std::string& why) {
    std::fprintf(stderr, "braxo-cli firmware update: %s (see --help)\n", why.c_str());
    return 2;
}

// Exit status 1, used for every failure once the command line has been accepted.
int fail(const std::string& why) {
    std::fprintf(stderr, "braxo-cli firmware update: %s\n", why.c_str());
    return 1;
}

// What the operator learns of each step the machine reaches (terminal only).
const char* phaseLine(int step) {
    switch (step) {
        case 1:
            return "-- waiting for the programmer to restart into update mode";
        case 2:
            return "-- programmer off the bus, waiting for it to come back";
        case 9:
            return "-- sending the firmware package";
        case 10:
            return "-- waiting for the programmer to restart into the new firmware";
        default:
            return nullptr;
    }
}

// The package of path for the programmer id, or the exit status after the
// refusal was reported.
int preparePackage(const std::string& path, const uint8_t* id, JobReport& report,
                   firmware::UpdatePackage* package) {
    // Returns 0 once the package is ready, so callers can test it with if (int status = ...).
    // Otherwise it logs the refusal and returns fail's 1.
    std::string detail;
    const int code = firmware::prepareUpdatePackage(path, id, package, &detail);
    if (code == firmware::SourceOk) return 0;
    const firmware::SourceRefusal refusal = firmware::sourceRefusal(code, path);
    for (const std::string& line : refusal.logLines) report.text(line);
    // The box's two lines on one line.
    std::string box;
    // Folds the box text onto one line: each newline becomes a space and carriage returns are
    // dropped, so "a\r\nb" prints as "a b".
    for (char c : refusal.boxText)
        if (c == '\n')
            box += ' ';
        else if (c != '\r')
            box += c;
    return fail(detail.empty() ? box : box + " (" + detail + ")");
}

// The update of the client's programmer: the file is checked before the
// client is asked, then sealed for the programmer attached there and sent
// (job 179); the client runs the update.
int updateRemote(const std::string& target, const std::string& selector, const std::string& path) {
    JobReport report(stderr, isatty(STDERR_FILENO));
    report.text("固件数据解析...");
    firmware::UpdatePackage package;
    // The first pass checks the file before any client is contacted. Its package is rebuilt below
    // once the client's programmer id is known.
    const uint8_t noId[link::kDeviceIdLength] = {};
    if (int status = preparePackage(path, noId, report, &package)) return status;
    RemoteServer server("firmware update", report, selector);
    remote::DeviceId id{};
    // Reaches the client and fills id with its programmer's id; a nonzero status is this command's
    // exit status.
    if (int status = server.open(target, &id)) return status;
    if (int status = preparePackage(path, id.data(), report, &package)) return status;
    // The package, now sealed for the client's id, is sent as the network firmware job, and
    // server.send's status is the exit status.
    return server.send(link::JobSendFirmwareNet, std::move(package.bytes));
}

}  // namespace

int runFirmwareUpdate(const std::vector<std::string>& args) {
    std::string selector, path, target;
    bool remote = false;
    // Options may come in any order. A second file, an unknown dash option or an option without
    // its value is bad usage.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args[i] == "-d") {
            if (i + 1 >= args.size()) return usageError("-d needs a programmer");
            selector = args[++i];
        } else if (args[i] == "--remote") {
            if (i + 1 >= args.size()) return usageError("--remote needs a value");
            remote = true;
            target = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            return usageError("unknown option '" + args[i] + "'");
        } else if (!path.empty()) {
            return usageError("update takes one firmware file");
        } else {
            path = args[i];
        }
    }
    if (path.empty()) return usageError("update needs a firmware file (.binbx or .hex)");
    // The remote target is checked for form before the file is read or anything is sent.
    if (remote) {
        std::string problem;
        if (!checkRemoteTarget(target, &problem)) return usageError(problem);
        return updateRemote(target, selector, path);
    }

    ParlinkApi api;
    link::UsbPort port;
    const std::string problem = openProgrammer(selector, api, port);
    if (!problem.empty()) return fail(problem);
    uint8_t storedId[link::kDeviceIdLength];
    // Kept apart from port because the update releases and re-attaches the port through
    // releasePort and adoptPort; the package and the owner use this copy.
    std::memcpy(storedId, port.deviceId, sizeof storedId);

    const bool terminal = isatty(STDERR_FILENO);
    JobReport report(stderr, terminal);
    report.text("固件数据解析...");
    firmware::UpdatePackage package;
    if (int status = preparePackage(path, storedId, report, &package)) return status;

    // The loop's clock starts at the real tick and moves only when the wait loop below advances
    // it.
    HeadlessLoop loop(steadyTickMs());
    // busy is true while a job started through launchJob runs. over and completed are set by
    // ended, with completed telling whether the update succeeded.
    bool busy = false, completed = false, over = false;
    firmware::UpdateState state;
    firmware::UpdateOwner owner;
    owner.loop = &loop;
    owner.getOnlineDevList = api.getOnlineDevList;
    owner.getDevFromDevList = api.getDevFromDevList;
    owner.freeDevList = api.freeDevList;
    owner.storedId = storedId;
    owner.log = [&](std::string_view text) { report.text(text); };
    // While released, the port shows as absent to the machine.
    owner.port = [&]() -> link::UsbPort* { return port.node ? &port : nullptr; };
    owner.releasePort = [&] { port.release(); };
    owner.adoptPort = [&](DevNode* node, int) { port.attach(node); };
    owner.launchJob = [&](std::vector<uint8_t>&& bytes, uint32_t jobType) {
        // Refuses when no programmer is attached or the job does not start, and leaves busy
        // unchanged.
        if (!port.node || !link::startUsbJob(loop, port, std::move(bytes), jobType)) return false;
        busy = true;
        return true;
    };
    owner.busy = [&] { return busy; };
    owner.clearBusy = [&] { busy = false; };
    owner.ended = [&](bool done) {
        completed = done;
        over = true;
    };
    // Every job message reaches the report. On a terminal, one specific log text also adds the "--
    // verifying" line, and JobMsgEnded clears busy so the wait loop can stop.
    loop.setHandler(MsgJob, [&](uintptr_t kind, intptr_t value) -> intptr_t {
        if (kind == link::JobMsgText && value && terminal &&
            std::strcmp(reinterpret_cast<const char*>(value), "校验...") == 0)
            report.text("-- verifying");
        report.message(kind, value);
        if (kind == link::JobMsgEnded) busy = false;
        return 0;
    });

    if (terminal) report.text("-- entering update mode");
    const int started =
        firmware::startUpdate(state, owner, std::move(package.bytes), package.jobType);
    // A refused start still abandons the machine and waits up to 30 seconds of loop time for jobs
    // to stop, then for all jobs, before exiting with 1.
    if (started == firmware::UpdateNotStarted) {
        firmware::abandonUpdate(state, owner);
        loop.runUntil([] { return link::jobsRunning() == 0; }, 30000);
        link::waitForJobs();
        return fail("the firmware update did not start");
    }

    // The loop's clock follows the real one until the update is over and no
    // job is left running.
    int lastStep = -1;
    uint64_t last = steadyTickMs();
    // Runs until ended was called and no job is busy, so a job still running after the end is
    // waited for. If a pump returns after 53 ms, the clock moves by 53 ms, not by kSliceMs.
    while (!over || busy) {
        if (terminal && state.updateStep != lastStep) {
            lastStep = state.updateStep;
            if (const char* line = phaseLine(lastStep)) report.text(line);
        }
        loop.pumpFor(kSliceMs);
        const uint64_t now = steadyTickMs();
        loop.advance(now - last);
        last = now;
    }
    // Clears the machine's state and waits for every job before anything is printed or the process
    // exits.
    firmware::abandonUpdate(state, owner);
    link::waitForJobs();
    // Without a completed update, the window's failure text is the reason.
    if (!completed) return fail("固件升级失败!!");
    // Reads the id and version from port.deviceId, which after the restart belongs to the
    // re-adopted programmer, not from storedId.
    std::printf("%s firmware %s\n", link::formatDeviceId(port.deviceId).c_str(),
                link::formatVersion(link::deviceVersion(port.deviceId)).c_str());
    return 0;
}

}  // namespace bx::cli
