// A scratch place for running braxo-cli download from a benchmark: a data
// directory with the sample bx.ini and bxchip.cps, a device directory for the
// simulated programmers, a raw image file and the environment naming them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bx::bench {

struct CommandHome {
    std::string dir;      // removed by the destructor
    std::string home;     // BRAXO_HOME
    std::string devices;  // PARLINK_DEVICE_DIR
    std::string image;    // dir/app.bin
    std::vector<std::string> env;

    CommandHome() = default;
    ~CommandHome();
    CommandHome(const CommandHome&) = delete;
    CommandHome& operator=(const CommandHome&) = delete;
};

// Makes the directories and an image of imageBytes; false with *error.
bool makeCommandHome(const std::string& name, size_t imageBytes, CommandHome* out,
                     std::string* error);

}  // namespace bx::bench
