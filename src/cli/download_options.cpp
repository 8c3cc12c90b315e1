/*
 * Turns the download command's arguments into DownloadOptions. parseDownloadOptions first collects
 * the raw option texts in one pass over argv. It then checks the chip, the files and the remote
 * target, and converts the limit, fill, custom ID and stride texts in that order. It stops at the
 * first problem and leaves its message in *problem. The custom ID texts gather in an IdTexts and
 * become CustomIdSettings through customIdFromTexts only when at least one of them was given.
 */
#include "cli/download_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/remote_target.h"
#include "codedata/code_texts.h"
#include "codedata/compose_image.h"
#include "codedata/custom_id_page.h"
#include "platform/text.h"

namespace bx::cli {

namespace {

using namespace bx::codedata;

// The raw texts of the four custom ID options, each null until its option appears on the command
// line.
struct IdTexts {
    const char* value = nullptr;
    const char* length = nullptr;
    const char* address = nullptr;
    const char* marker = nullptr;
    bool any() const { return value || length || address || marker; }
};

// Sets *problem and returns false, so each check can end its caller in a single return statement.
bool fail(std::string* problem, const std::string& text) {
    *problem = text;
    return false;
}

// The custom ID settings as the custom ID page would make them on OK.
bool customIdFromTexts(const IdTexts& t, CustomIdSettings* s, std::string* problem) {
    // The checks run in a fixed order: value given, nonempty, hexadecimal, an even digit count, at
    // most 2 * kCustomIdMaxLength digits, then the length, then exactly one of address or marker.
    if (!t.value) return fail(problem, "--id-length, --id-address and --id-marker need --id");
    const std::string value = t.value;
    if (value.empty()) return fail(problem, "--id: 安全ID初值未填写，自定义ID将设置失败!!");
    if (!isHexText(value)) return fail(problem, "--id " + value + ": 请输入16进制数!!");
    if (value.size() % 2)
        return fail(problem, "--id " + value + ": ID初值长度错误，长度必须为2的整数倍!!");
    if (value.size() > 2 * kCustomIdMaxLength)
        return fail(problem, "--id " + value + ": at most 24 bytes (48 hexadecimal digits)");
    if (!t.length) return fail(problem, "--id needs --id-length N (1-24)");
    char* end = nullptr;
    const long length = std::strtol(t.length, &end, 10);
    // strtol must consume the whole text: "12" passes, "12x" leaves *end on 'x', and an empty text
    // is refused by the first test.
    if (!*t.length || *end || length < 1 || length > long(kCustomIdMaxLength))
        return fail(problem,
                    std::string("--id-length ") + t.length + ": not a length of 1-24 bytes");
    // Comparing the negations checks that exactly one is given, so both set and both null fail.
    if (!t.address == !t.marker)
        return fail(problem, "--id needs either --id-address HEX or --id-marker TEXT");

    *s = CustomIdSettings{};
    s->enabled = 1;
    s->length = uint32_t(length);
    hexPairsToBytes(s->value, int(kCustomIdMaxLength), value);
    if (t.address) {
        const std::string address = t.address;
        if (address.empty() || !isHexText(address))
            return fail(problem, "--id-address " + address + ": 请输入16进制数!!");
        if (address.size() > size_t(kIdAddressMaxChars))
            return fail(problem, "--id-address " + address + ": at most 8 hexadecimal digits");
        s->mode = CustomIdManual;
        // Each digit shifts the value four bits left: "1A0" builds 0x1, then 0x1A, then 0x1A0.
        for (char c : address) s->address = s->address << 4 | uint32_t(hexDigitValue(c));
    } else {
        const std::string marker = t.marker;
        if (marker.empty())
            return fail(problem, "--id-marker: 未设置查找标识，自定义ID将设置失败!!");
        bool lossy = false;
        // The marker is stored in GBK, and lossy reports a character with no GBK form.
        const std::string gbk = utf8ToGbk(marker, &lossy);
        if (lossy) return fail(problem, "--id-marker " + marker + ": not expressible in GBK");
        if (gbk.size() > kMarkerMaxBytes)
            return fail(problem, "--id-marker " + marker + ": longer than 63 bytes in GBK");
        s->mode = CustomIdMarker;
        s->markerLength = uint32_t(gbk.size());
        // The copy's length was bounded by kMarkerMaxBytes just above.
        std::memcpy(s->marker, gbk.data(), gbk.size());
    }
    return true;
}

}  // namespace

bool namesSeveralDevices(const std::string& selector) {
    // True for "all" or for any text with a comma, such as "1,3"; a single index or id gives
    // false.
    return selector == "all" || selector.find(',') != std::string::npos;
}

bool parseDownloadOptions(int argc, char** argv, DownloadOptions* o, std::string* problem) {
    const char* limitText = nullptr;
    const char* fillText = nullptr;
    const char* strideText = nullptr;
    bool remoteGiven = false;
    IdTexts id;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // --help or -h anywhere returns at once with help set, before any other check.
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            o->help = true;
            return true;
        }
        // Noted apart from the value, so an empty --remote value still goes through
        // checkRemoteTarget.
        if (!std::strcmp(arg, "--remote")) remoteGiven = true;
        // Handles -dVALUE in one argument; a bare -d takes the next argument through the table
        // below.
        if (!std::strncmp(arg, "-d", 2) && arg[2]) {
            o->device = arg + 2;
            continue;
        }
        // These options are converted after the loop, and a later occurrence replaces an earlier
        // one.
        const char** text = !std::strcmp(arg, "--limit")        ? &limitText
                            : !std::strcmp(arg, "--fill")       ? &fillText
                            : !std::strcmp(arg, "--id")         ? &id.value
                            : !std::strcmp(arg, "--id-length")  ? &id.length
                            : !std::strcmp(arg, "--id-address") ? &id.address
                            : !std::strcmp(arg, "--id-marker")  ? &id.marker
                            : !std::strcmp(arg, "--id-stride")  ? &strideText
                                                                : nullptr;
        std::string* value = !std::strcmp(arg, "--chip")     ? &o->model
                             : !std::strcmp(arg, "--params") ? &o->paramsFile
                             : !std::strcmp(arg, "-d")       ? &o->device
                             : !std::strcmp(arg, "--remote") ? &o->remote
                                                             : nullptr;
        // A known option consumes the next argument as its value, even one that starts with '-'.
        if (text || value) {
            if (i + 1 >= argc) return fail(problem, std::string(arg) + " needs a value");
            if (text)
                *text = argv[++i];
            else
                *value = argv[++i];
        } else if (arg[0] == '-' && arg[1]) {
            // Anything else that starts with '-' and has more characters is unknown; a lone "-"
            // falls through to the file list.
            return fail(problem, std::string("unknown option ") + arg);
        } else {
            // Other arguments are code files, kept in command-line order.
            o->files.push_back(arg);
        }
    }
    if (o->model.empty()) return fail(problem, "--chip MODEL is needed");
    if (o->files.empty()) return fail(problem, "no code file given");
    if (remoteGiven) {
        if (!checkRemoteTarget(o->remote, problem)) return false;
        // A remote run drives one programmer, so "all" or a list with commas is refused.
        if (namesSeveralDevices(o->device))
            return fail(problem, "-d " + o->device + ": --remote drives one programmer");
    }

    if (limitText) {
        const int status = parseLimitText(limitText, &o->limit);
        if (status == LimitEmpty) return fail(problem, "--limit: 请输入限制次数!!");
        if (status != LimitOk)
            return fail(problem, std::string("--limit ") + limitText + ": 限制次数输入有误!!");
    }
    if (fillText) {
        uint8_t fill = 0;
        const int status = parseFillText(fillText, &fill);
        if (status != ComposeOk)
            return fail(problem, std::string("--fill ") + fillText + ": " +
                                     codeMessage(CodeMessageId(composeStatusMessage(status))).text);
        o->fillOn = true;
        o->fillText = fillText;
    }
    if (id.any() && !customIdFromTexts(id, &o->customId, problem)) return false;
    if (strideText) {
        if (!id.value) return fail(problem, "--id-stride needs --id");
        char* end = nullptr;
        // errno is cleared so an out-of-range value, which strtoull reports as ERANGE, can be
        // detected.
        errno = 0;
        const unsigned long long stride = std::strtoull(strideText, &end, 10);
        // The isdigit test refuses a leading sign or blank that strtoull would accept; for
        // example, "-1" would otherwise wrap to a huge value.
        if (!std::isdigit(static_cast<unsigned char>(*strideText)) || *end || errno || stride < 1 ||
            stride > 0xFFFFFFFFull)
            return fail(problem,
                        std::string("--id-stride ") + strideText + ": not a count of 1-4294967295");
        o->idStride = stride;
    }
    return true;
}

}  // namespace bx::cli
