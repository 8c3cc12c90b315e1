// The program's version and build stamp.
#pragma once

#include <string>

namespace bx::app {

constexpr int kVersion[4] = {2, 0, 0, 1};

// "V2.0.0.1"
std::string versionText();

// The compiler's build date and time ("Aug 10 2015", "23:02:49").
const char* buildDate();
const char* buildTime();

}  // namespace bx::app
