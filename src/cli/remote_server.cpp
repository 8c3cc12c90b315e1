/*
 * Runs the command-line side of a remote session. The constructor builds a ServerSession whose
 * hooks pass its logs, chat and job messages to the command's JobReport and choose the programmer
 * with the -d selector. It also installs SIGINT and SIGTERM handlers that set a flag, which the
 * session and the name search poll as cancellation. open finds and connects the client and
 * attaches a programmer; send transfers the data and follows the job. Each prints its error line
 * through fail, and the destructor disconnects and restores the previous handlers.
 */
#include "cli/remote_server.h"

#include <cstdio>

#include "cli/device_choice.h"
#include "platform/text.h"
#include "remote/net_endpoint.h"

namespace bx::cli {

namespace {

// The search ends after 25 s at the latest, as the window's does.
constexpr int kSearchSeconds = 25;

// Set only by the handler and read by the polls; sig_atomic_t is the type a signal handler may
// write.
volatile sig_atomic_t interrupted = 0;

void onSignal(int) {
    interrupted = 1;
}

remote::ServerHooks hooksFor(JobReport& report, const std::string* selector) {
    remote::ServerHooks hooks;
    hooks.log = [&report](std::string_view text) { report.text(text); };
    hooks.remoteLog = [&report](std::string_view text) { report.text(text); };
    hooks.chat = [&report](std::string_view text) { report.text("client: " + std::string(text)); };
    hooks.job = [&report](uintptr_t kind, intptr_t value) { report.message(kind, value); };
    // The hook keeps the address of selector_, which is declared before session_ and so already
    // holds its value when the session is built.
    hooks.choose = [selector](const std::vector<remote::DeviceId>& ids, std::string* why) {
        std::vector<const uint8_t*> pointers;
        for (const remote::DeviceId& id : ids) pointers.push_back(id.data());
        return chooseDevice(pointers, *selector, why);
    };
    hooks.cancelled = [] { return interrupted != 0; };
    return hooks;
}

}  // namespace

RemoteServer::RemoteServer(const char* command, JobReport& report, std::string selector,
                           remote::ServerTimes times)
    : command_(command),
      report_(report),
      selector_(std::move(selector)),
      session_(hooksFor(report, &selector_), times) {
    // Cleared so that a signal caught during an earlier RemoteServer does not cancel this one.
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
}

RemoteServer::~RemoteServer() {
    session_.disconnect();
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

int RemoteServer::fail(const std::string& why) {
    std::fprintf(stderr, "braxo-cli %s: %s\n", command_, escapeControls(why).c_str());
    return 1;
}

int RemoteServer::open(const std::string& target, remote::DeviceId* id) {
    remote::NetAddress client;
    // A dotted address is used directly on the discovery port; anything else is taken as a client
    // name to search for.
    if (remote::parseDottedAddress(target, &client.ip)) {
        client.port = remote::kDiscoveryPort;
    } else {
        const auto found = remote::findClientsNamed(
            target, kSearchSeconds, [this](std::string_view text) { report_.text(text); },
            [] { return interrupted != 0; });
        if (interrupted) return fail("interrupted");
        if (found.empty()) return fail("no client named " + target + " answered the search");
        // A name must match exactly one client; with several matches the user is asked for the
        // address.
        if (found.size() > 1) {
            std::string where;
            for (const remote::FoundClient& c : found)
                where += " " + remote::dottedAddress(c.address.ip);
            return fail("several clients are named " + target + ":" + where +
                        "; give the address instead");
        }
        client = found.front().address;
    }
    report_.text("client " + remote::dottedAddress(client.ip));
    int result = session_.connect(client);
    if (result == remote::ServerOk) result = session_.attach(id);
    if (result == remote::ServerOk) return 0;
    // For ServerNoChoice, the client's choice problem, when it is not empty, replaces the generic
    // result text.
    const std::string why = result == remote::ServerNoChoice && !session_.choiceProblem().empty()
                                ? "at the client: " + session_.choiceProblem()
                                : remote::serverResultText(result);
    session_.disconnect();
    return fail(why);
}

int RemoteServer::send(uint32_t jobType, std::vector<uint8_t>&& data) {
    const int result = session_.transfer(jobType, std::move(data));
    // The session is closed whatever the result, before the outcome is printed.
    session_.disconnect();
    if (result == remote::ServerOk) return 0;
    if (result == remote::ServerFailedOnClient) {
        // The client's last text before its failure names the cause, when it sent one.
        const std::string cause = report_.failureCause("@255000000操作失败!!");
        // An empty cause, or one equal to the bare text compared here, adds nothing to the generic
        // result text.
        if (!cause.empty() && cause != "操作失败!!")
            return fail(std::string(remote::serverResultText(result)) + ": " + cause);
    }
    return fail(remote::serverResultText(result));
}

}  // namespace bx::cli
