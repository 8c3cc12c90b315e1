/*
 * Builds the UTF-8 texts for code files. Numbers are formatted with snprintf into fixed local
 * buffers. Messages come from a table indexed by CodeMessageId, and compose statuses are mapped
 * onto those messages.
 */
#include "codedata/code_texts.h"

#include <cstdio>

#include "codedata/compose_image.h"
#include "platform/text.h"

namespace bx::codedata {

const char* const kCodeFileFilter =
    "Data Files (*.hex;*.hxf;*hxb;*s19;*mot;*.bin)|*.hex; *.hxf; *.hxb; *.s19; *.mot; *.bin|"
    "Hex Files (*.hex; *.hxf; *.hxb)|*.hex; *.hxf; *.hxb|Mot Files (*.mot; *.s19)|*.mot; *.s19||";

namespace {

// codeMessage indexes this table by id, so its order must match CodeMessageId.
const CodeMessage kMessages[CodeMessageCount] = {
    {MsgOpenFailed, ShownInMessageBox, "打开%s失败!!"},
    {MsgLoadFailed, ShownInMessageBox, "加载%s失败!!"},
    {MsgInputInvalid, ShownInMessageBox, "输入有误!!"},
    {MsgFillEmpty, ShownInLog, "请输入填充字节!!"},
    {MsgFillInvalid, ShownInLog, "填充值输入有误!!"},
    {MsgTooManyRegions, ShownInLog, "配置ROOM空间错误!!"},
    {MsgBlockTooLarge, ShownInLog, "数据块超过4MB!!"},
    {MsgOutOfMemory, ShownInLog, "内存不足!!"},
};

std::string hexText(uint32_t value, const char* format) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string listRowSizeText(uint32_t total) {
    char text[64];
    // Example: total 2048 gives "2048(2.000kb)".
    std::snprintf(text, sizeof text, "%u(%0.3fkb)", total, total / 1024.0);
    return text;
}

std::string infoLineText(uint32_t total, uint16_t checksum) {
    char text[96];
    std::snprintf(text, sizeof text, "数据大小:%u(%1.2fkb), 校验和:0x%04x", total, total / 1024.0,
                  unsigned(checksum));
    return text;
}

std::string initialEndAddressText(uint32_t length) {
    // Zero length gives "" rather than wrapping to FFFFFFFF. A length of 256 gives "FF".
    return length ? hexText(length - 1, "%X") : std::string();
}

bool startAddressChanged(std::string_view startText, uint32_t length, uint32_t* start,
                         std::string* endText) {
    uint64_t value = 0;
    for (char c : startText) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return false;
        value = value << 4 | uint64_t(digit);
        // The check runs after each digit, so the value never outgrows 64 bits. Leading zeros are
        // accepted, and empty text leaves 0.
        if (value > 0xFFFFFFFFu) return false;
    }
    // Example: start 0xFFFFFF00 with length 0x100 reaches exactly 2^32 and is accepted with end
    // "ffffffff". Length 0x101 is refused.
    if (value + length > 0x100000000ull) return false;
    *start = uint32_t(value);
    *endText = length ? hexText(uint32_t(value + length - 1), "%x") : std::string();
    return true;
}

const CodeMessage& codeMessage(CodeMessageId id) {
    return kMessages[id];
}

std::string formatCodeMessage(CodeMessageId id, std::string_view path) {
    std::string text = codeMessage(id).text;
    const size_t at = text.find("%s");
    // Only the first "%s" is replaced; a message without one comes back unchanged.
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

// Returns int, not CodeMessageId, so that -1 can stand for no message.
int composeStatusMessage(int composeStatus) {
    switch (composeStatus) {
        case ComposeFillEmpty:
            return MsgFillEmpty;
        case ComposeFillInvalid:
            return MsgFillInvalid;
        case ComposeTooManyRegions:
            return MsgTooManyRegions;
        case ComposeBlockTooLarge:
            return MsgBlockTooLarge;
        case ComposeOutOfMemory:
            return MsgOutOfMemory;
        default:
            return -1;
    }
}

std::string readFailureLogText(std::string_view path, const ReadError& error) {
    std::string text(path);
    text += ": ";
    text += describeReadError(error);
    return text;
}

}  // namespace bx::codedata
