/*
 * Builds a scratch tree for running braxo-cli download from a benchmark. makeCommandHome creates a
 * fresh temporary directory, copies the sample data into its home directory, writes a patterned
 * raw image and fills in the environment. The CommandHome destructor removes the whole tree,
 * including after a failure partway through.
 */
#include "command_home.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "subprocess.h"

namespace bx::bench {

// dir is only set once mkdtemp has succeeded, and removal errors are ignored so the destructor
// cannot throw.
CommandHome::~CommandHome() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

bool makeCommandHome(const std::string& name, size_t imageBytes, CommandHome* out,
                     std::string* error) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/" + name + "-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX inside dir's own buffer, so dir then holds the created
    // path.
    if (!mkdtemp(dir.data())) {
        *error = "no temporary directory";
        return false;
    }
    out->dir = dir;
    out->home = dir + "/home";
    out->devices = dir + "/devices";
    std::error_code ec;
    std::filesystem::create_directories(out->home, ec);
    for (const char* file : {"bx.ini", "bxchip.cps"})
        std::filesystem::copy_file(programPath(file), out->home + "/" + file, ec);
    if (ec) {
        *error = "cannot copy the sample data: " + ec.message();
        return false;
    }
    std::string image(imageBytes, '\0');
    // Byte i is the low 8 bits of i * 7 + i / 4096. For example, i = 4097 gives 28679 + 1 = 28680,
    // which is byte 8.
    for (size_t i = 0; i < imageBytes; ++i) image[i] = char(i * 7 + (i >> 12));
    out->image = dir + "/app.bin";
    if (writeFileAtomic(out->image, image) != FileOk) {
        *error = "cannot write " + out->image;
        return false;
    }
    out->env = usb::test::environmentWith(
        {{"PARLINK_DEVICE_DIR", out->devices}, {"PARLINK_USB_IDS", ""}, {"BRAXO_HOME", out->home}});
    return true;
}

}  // namespace bx::bench
