// braxo-cli image: loads code files as the main window does, composes the
// combined download image, lists its blocks and info line, and can save it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/code_file_args.h"
#include "cli/commands.h"
#include "cli/image_chip.h"
#include "codedata/code_texts.h"
#include "codedata/compose_image.h"
#include "codedata/image_writers.h"
#include "codedata/outside_regions.h"
#include "platform/atomic_file.h"
#include "platform/text.h"

namespace bx::cli {

namespace {

using namespace bx::codedata;

// Printed on --help, and after every usage error by usageError.
const char kUsage[] =
    "usage: braxo-cli image [--chip MODEL] [--fill XX] [--write OUT] FILE[@ADDR]...\n"
    "\n"
    "Loads the code files in order (.hex/.hxf/.hxb Intel HEX, .s19/.mot S-records,\n"
    ".bin raw binary at the hexadecimal address ADDR, which a .bin needs), composes\n"
    "the combined image as the main window does, prints one line per block (start\n"
    "and length in hexadecimal) and the info line.\n"
    "\n"
    "  --chip MODEL  the chip model from bxchip.cps in the data directory: banked\n"
    "                addresses made linear for HCS12 models, the checksum by the\n"
    "                model's series, and with --fill the image cut to its regions\n"
    "  --fill XX     fill byte (hexadecimal); with --chip every region byte without\n"
    "                data gets it; it also fills the gaps of a .bin written\n"
    "  --write OUT   saves the image as Intel HEX (.hex), S-records (.s19, .mot) or\n"
    "                raw binary (.bin, from the lowest address, gaps filled with\n"
    "                the fill byte or 0xFF)\n";

// Prints the problem followed by the whole usage text; exit status 2.
int usageError(const char* problem) {
    std::fprintf(stderr, "braxo-cli image: %s\n\n%s", problem, kUsage);
    return 2;
}

// Maps writeImageFile statuses to text. WriteFailed gets the default text only when fileProblem
// has no reason of its own.
const char* writeProblem(int status) {
    switch (status) {
        case WriteUnknownFormat:
            return "unknown output format (use .hex, .s19, .mot or .bin)";
        case WriteBinaryTooLong:
            return "the blocks lie too far apart for a raw binary (over 256 MiB)";
        case WriteOutOfMemory:
            return "out of memory";
        default:
            return "cannot write the file";
    }
}

}  // namespace

int runImage(int argc, char** argv) {
    const char* model = nullptr;
    const char* fillText = nullptr;
    const char* output = nullptr;
    std::vector<std::string> fileArgs;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // The three value options share one parse path through a pointer to the variable each
        // fills, so a repeated option keeps its last value.
        const char** option = !std::strcmp(arg, "--chip")    ? &model
                              : !std::strcmp(arg, "--fill")  ? &fillText
                              : !std::strcmp(arg, "--write") ? &output
                                                             : nullptr;
        if (option) {
            if (i + 1 >= argc) return usageError((std::string(arg) + " needs a value").c_str());
            *option = argv[++i];
        } else if (!std::strncmp(arg, "--", 2)) {
            return usageError((std::string("unknown option ") + arg).c_str());
        } else {
            fileArgs.push_back(arg);
        }
    }
    if (fileArgs.empty()) return usageError("no code file given");
    // The output format is judged from the name before any file is loaded, so a bad name fails
    // with status 2 straight away.
    if (output && imageFormatForPath(output) == FormatUnknown)
        return usageError("unknown output format (use .hex, .s19, .mot or .bin)");

    // 0xFF unless --fill is given. It is only passed to writeImageFile, for the gaps of a .bin.
    uint8_t fill = 0xFF;
    if (fillText) {
        // A bad fill text exits 2 with the compose message for its status.
        const int status = parseFillText(fillText, &fill);
        if (status != ComposeOk) {
            std::fprintf(stderr, "braxo-cli image: %s\n",
                         codeMessage(CodeMessageId(composeStatusMessage(status))).text);
            return 2;
        }
    }

    ChipContext chip;
    if (model) {
        std::string problem;
        if (!loadChipContext(model, &chip, &problem)) {
            std::fprintf(stderr, "braxo-cli image: %s\n", problem.c_str());
            return 1;
        }
    }

    std::vector<CodeImage> files(fileArgs.size());
    for (size_t i = 0; i < fileArgs.size(); ++i)
        if (int status = loadCodeFileArgument("image", fileArgs[i], &files[i])) return status;

    ComposeRequest request;
    request.files = files;
    request.chip = &chip;
    // Filling regions needs both a chip and a fill byte; --fill alone only affects the gaps of a
    // written .bin.
    request.fillOn = model && fillText;
    request.fillText = fillText ? fillText : "";
    ComposedImage composed;
    const int status = composeDownloadImage(request, &composed);
    // A failed composition exits with 1. A negative message number has no text and prints "nothing
    // to compose".
    if (status != ComposeOk) {
        const int message = composeStatusMessage(status);
        std::fprintf(stderr, "braxo-cli image: %s\n",
                     message < 0 ? "nothing to compose" : codeMessage(CodeMessageId(message)).text);
        return 1;
    }

    // Data outside the chip's regions is a warning on stderr; the listing still follows and the
    // exit status stays 0.
    if (!composed.outside.empty())
        std::fprintf(stderr, "braxo-cli image: %s\n",
                     outsideRegionsText(composed.outside, chip.regions).c_str());

    // A block at 0x08000000 holding 0x200 bytes prints "start 0x08000000 length 0x200".
    for (const DataBlock& block : composed.image.blocks)
        std::printf("start 0x%08X length 0x%X\n", block.start, block.length());
    std::printf("%s\n", infoLineText(composed.image.total, composed.checksum).c_str());

    if (output) {
        const int written = writeImageFile(composed.image, output, fill);
        if (written != WriteOk) {
            // A failed write names the system's reason (no space, read-only, ...).
            if (written == WriteFailed && !fileProblem().empty())
                std::fprintf(stderr, "braxo-cli image: %s\n",
                             escapeControls(fileProblem()).c_str());
            else
                std::fprintf(stderr, "braxo-cli image: %s: %s\n", output, writeProblem(written));
            return 1;
        }
    }
    return 0;
}

}  // namespace bx::cli
