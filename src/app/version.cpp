/*
 * Formats the four version numbers as "V" text and passes on the compiler's build date and time.
 */
#include "app/version.h"

#include <cstdio>

namespace bx::app {

std::string versionText() {
    char text[48];
    std::snprintf(text, sizeof text, "V%d.%d.%d.%d", kVersion[0], kVersion[1], kVersion[2],
                  kVersion[3]);
    return text;
}

const char* buildDate() {
    return __DATE__;
}
const char* buildTime() {
    return __TIME__;
}

}  // namespace bx::app
