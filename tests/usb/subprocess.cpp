/*
 * Starts programs named by programPath with posix_spawn, with stdout and stderr sent to files and
 * an explicit environment. runProgram waits for the child and reads both files back; startProgram
 * returns the pid at once and discards stderr. environmentWith builds that environment from this
 * process's own.
 */
#include "subprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/paths.h"

extern char** environ;

namespace bx::usb::test {

namespace {

// The pointers point into strings, so strings must outlive them and not be modified. The trailing
// nullptr terminates argv and envp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// args is taken by value so the resolved path can be inserted as argv[0]. Output files are created
// or truncated with mode 0600. Returns -1 when posix_spawn fails.
pid_t spawn(const std::string& program, std::vector<std::string> args, std::vector<std::string> env,
            const std::string& outFile, const std::string& errFile) {
    const std::string path = programPath(program);
    args.insert(args.begin(), path);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    auto argv = pointers(args);
    auto envp = pointers(env);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

// Drops every inherited entry whose name is in changes, then appends the non-empty ones. For
// example, {A:"", B:"x"} removes A and puts B=x at the end.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name)) out.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) out.push_back(name + "=" + value);
    return out;
}

// If spawning fails, status stays -1 and out and err stay empty; a child killed by a signal also
// keeps -1. Each call overwrites scratchDir/run.out and run.err.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& scratchDir) {
    RunResult r;
    const std::string out = scratchDir + "/run.out", err = scratchDir + "/run.err";
    pid_t pid = spawn(program, args, env, out, err);
    if (pid < 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& outFile) {
    return spawn(program, args, env, outFile, "/dev/null");
}

// Reads the whole file in binary mode, so bytes come back unchanged with no newline translation.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace bx::usb::test
