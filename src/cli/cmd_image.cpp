// braxo-cli image: loads code files as the main window does, composes the
// combined download image, lists its blocks and info line, and can save it.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/image_chip.h"
#include "codedata/code_file.h"
#include "codedata/code_texts.h"
#include "codedata/compose_image.h"
#include "codedata/image_writers.h"
#include "codedata/join_blocks.h"
#include "platform/text.h"

namespace bx::cli {

namespace {

using namespace bx::codedata;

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

int usageError(const char* problem) {
    std::fprintf(stderr, "braxo-cli image: %s\n\n%s", problem, kUsage);
    return 2;
}

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// FILE or FILE@ADDR; a name that exists as it is keeps any "@" it holds.
void splitFileArgument(const std::string& arg, std::string* path, std::string* address,
                       bool* hasAddress) {
    const size_t at = arg.rfind('@');
    *hasAddress = at != std::string::npos && !isFile(arg);
    *path = *hasAddress ? arg.substr(0, at) : arg;
    *address = *hasAddress ? arg.substr(at + 1) : std::string();
}

bool parseAddress(const std::string& text, uint32_t* value) {
    if (text.empty() || text.size() > 8) return false;
    uint32_t v = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return false;
        v = v << 4 | uint32_t(digit);
    }
    *value = v;
    return true;
}

void reportReadFailure(CodeMessageId message, const std::string& path, const ReadError& error) {
    std::fprintf(stderr, "braxo-cli image: %s\n  %s\n", formatCodeMessage(message, path).c_str(),
                 readFailureLogText(path, error).c_str());
}

// 0 loaded, 1 read failure (reported), 2 bad argument (reported).
int loadFile(const std::string& arg, CodeImage* image) {
    std::string path, addressText;
    bool hasAddress = false;
    splitFileArgument(arg, &path, &addressText, &hasAddress);
    ReadError error;
    if (isRawBinaryExtension(fileExtension(path))) {
        uint32_t address = 0;
        if (!hasAddress) return usageError(("a .bin file needs @ADDR: " + arg).c_str());
        if (!parseAddress(addressText, &address))
            return usageError(("not a hexadecimal address: " + arg).c_str());
        if (!loadRawBinary(*image, path, address, &error)) {
            reportReadFailure(error.status == ReadCannotOpen ? MsgOpenFailed : MsgLoadFailed, path,
                              error);
            return 1;
        }
    } else {
        if (hasAddress) return usageError(("only a .bin file takes @ADDR: " + arg).c_str());
        if (!readCodeFile(*image, path, &error)) {
            reportReadFailure(MsgOpenFailed, path, error);
            return 1;
        }
    }
    if (joinNearBlocks(*image, kLoadJoinGap, kLoadJoinFill) != 0) {
        reportReadFailure(MsgOpenFailed, path, ReadError{ReadOutOfMemory, 0, 0, 0});
        return 1;
    }
    return 0;
}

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
    if (output && imageFormatForPath(output) == FormatUnknown)
        return usageError("unknown output format (use .hex, .s19, .mot or .bin)");

    uint8_t fill = 0xFF;
    if (fillText) {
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
        if (int status = loadFile(fileArgs[i], &files[i])) return status;

    ComposeRequest request;
    request.files = files;
    request.chip = &chip;
    request.fillOn = model && fillText;
    request.fillText = fillText ? fillText : "";
    ComposedImage composed;
    const int status = composeDownloadImage(request, &composed);
    if (status != ComposeOk) {
        const int message = composeStatusMessage(status);
        std::fprintf(stderr, "braxo-cli image: %s\n",
                     message < 0 ? "nothing to compose" : codeMessage(CodeMessageId(message)).text);
        return 1;
    }

    for (const DataBlock& block : composed.image.blocks)
        std::printf("start 0x%08X length 0x%X\n", block.start, block.length());
    std::printf("%s\n", infoLineText(composed.image.total, composed.checksum).c_str());

    if (output) {
        const int written = writeImageFile(composed.image, output, fill);
        if (written != WriteOk) {
            std::fprintf(stderr, "braxo-cli image: %s: %s\n", output, writeProblem(written));
            return 1;
        }
    }
    return 0;
}

}  // namespace bx::cli
