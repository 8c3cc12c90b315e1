// Runs programs of the program directory for the command-line tests.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace bx::usb::test {

struct RunResult {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The environment of this process with the given variables set (empty
// value: removed).
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes);

// Runs program (a name in the program directory) to its end.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& scratchDir);

// Starts program in the background with stdout to outFile; the process id.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& outFile);

std::string readFile(const std::string& path);

}  // namespace bx::usb::test
