/*
 * Turns a ReadError into log text. problemText maps each status to a fixed UTF-8 phrase, and
 * describeReadError adds the line prefix and, where the status carries them, the checksum pair or
 * the bad character. describeOverlap formats its warning from overlapAddress alone.
 */
#include "codedata/read_error.h"

#include <cstdio>

namespace bx::codedata {

namespace {

const char* problemText(int status) {
    switch (status) {
        case ReadOk:
            return "成功";
        case ReadCannotOpen:
            return "无法打开文件";
        case ReadTooLarge:
            return "文件超过10MB";
        case ReadNoEndRecord:
            return "缺少结束记录";
        case ReadBadChecksum:
            return "校验和错误";
        case ReadBadRecordLength:
            return "记录长度与字节数不符";
        case ReadBadAddressRecord:
            return "扩展地址记录错误";
        case ReadPastAddressSpace:
            return "数据超出32位地址空间";
        case ReadBlockTooLarge:
            return "数据块超过4MB";
        case ReadOutOfMemory:
            return "内存不足";
        case ReadBadCharacter:
            return "含非十六进制字符";
        // A status outside the enum, such as a negative code, still gets a phrase rather than a
        // null pointer.
        default:
            return "未知错误";
    }
}

}  // namespace

std::string describeReadError(const ReadError& error) {
    // snprintf cuts text that is longer than 160 bytes to fit and always terminates it.
    char text[160];
    const char* problem = problemText(error.status);
    if (error.status == ReadBadChecksum)
        std::snprintf(text, sizeof text, "第%u行: %s, 应为0x%02X, 实际为0x%02X", error.line,
                      problem, error.expected, error.found);
    else if (error.status == ReadBadCharacter && error.found > 0x20 && error.found < 0x7F)
        std::snprintf(text, sizeof text, "第%u行: %s'%c'", error.line, problem, char(error.found));
    else if (error.status == ReadBadCharacter)
        std::snprintf(text, sizeof text, "第%u行: %s(0x%02X)", error.line, problem, error.found);
    else if (error.line)
        std::snprintf(text, sizeof text, "第%u行: %s", error.line, problem);
    else
        std::snprintf(text, sizeof text, "%s", problem);
    // The text is copied into the returned std::string, so nothing refers to the stack buffer
    // after the call.
    return text;
}

std::string describeOverlap(const ReadError& error) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "警告: 数据记录重叠且内容不同, 首个重叠地址0x%X, 以文件中靠后的记录为准",
                  error.overlapAddress);
    return text;
}

}  // namespace bx::codedata
