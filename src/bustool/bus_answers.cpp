/*
 * Turns a received bus answer into log lines and state changes for its caller, keeping nothing
 * between calls. interpretAnswer first checks that the answer is long enough for the fields its
 * command reads and that byte 2 repeats the command. A failed check gives a single failure line
 * whose text and colour depend on the command. A positive answer is decoded per command, and
 * answerText extracts the zero-terminated GBK strings as UTF-8. Whether programming is being
 * followed, and the counter remembered at its start, come from the caller on each call.
 */
#include "bustool/bus_answers.h"

#include <algorithm>
#include <cstdio>

#include "bustool/bus_frame.h"
#include "bustool/bus_status.h"
#include "platform/text.h"

namespace bx::bus {

namespace {

// Bytes an answer must hold for the fields the tool reads from it.
size_t neededLength(uint8_t command) {
    // Each length covers the highest byte read: start and status answers read byte 7 and the sums
    // read a u32 at bytes 4..7, hence 8; the configuration text starts at byte 4 and the file name
    // at byte 5.
    switch (command) {
        case kCmdStartProgramming:
        case kCmdReadStatus:
        case kCmdCodeSum:
        case kCmdTargetSum:
            return 8;
        case kCmdReadConfig:
            return 4;
        case kCmdReadFileName:
            return 5;
        default:
            return 3;
    }
}

std::string failureText(uint8_t command) {
    switch (command) {
        case kCmdStartProgramming:
            return "开始编程失败...";
        case kCmdReadStatus:
            return "读取状态失败!!";
        case kCmdUpdateId:
            return "更新失败!!";
        case kCmdSetId:
            return "失败!!";
        case kCmdSetAddress:
            return "设置地址失败!!";
        default:
            return "读取失败!!";
    }
}

std::optional<uint32_t> failureColour(uint8_t command) {
    // A failed start is logged in the default format; every other failure is red.
    if (command == kCmdStartProgramming) return std::nullopt;
    return kRed;
}

}  // namespace

std::string answerText(const uint8_t* answer, size_t count, size_t offset) {
    // The answer's own length byte caps the range, so bytes received past the frame are ignored;
    // e.g. answer[0] = 9 with 20 bytes received gives end 9. An offset at or past the end yields
    // empty text.
    const size_t end = std::min<size_t>(count, answer[0]);
    if (offset >= end) return {};
    const uint8_t* first = answer + offset;
    // Without a zero byte the text runs to the end of the range.
    const uint8_t* last = std::find(first, answer + end, uint8_t(0));
    return gbkToUtf8(std::string_view(reinterpret_cast<const char*>(first), size_t(last - first)));
}

AnswerOutcome interpretAnswer(uint8_t command, const uint8_t* answer, size_t count, bool following,
                              uint8_t counter) {
    AnswerOutcome out;
    // The length test comes first, so byte 2 is read only once at least three bytes have arrived.
    out.positive = count >= neededLength(command) && answer[2] == command;
    if (!out.positive) {
        // A failed status poll ends the follow-up only while one is running.
        if (command == kCmdReadStatus && following) out.stopFollow = true;
        out.lines.push_back({failureText(command), failureColour(command)});
        return out;
    }
    char buf[64];
    switch (command) {
        case kCmdStartProgramming:
            out.lines.push_back({"开始编程...", std::nullopt});
            out.startFollow = true;
            // Later status answers are compared against this counter.
            out.counter = answer[7];
            break;
        case kCmdReadStatus:
            out.counter = answer[7];
            if (following) {
                out.percent = answer[5];
                std::snprintf(buf, sizeof buf, "完成%d%%", int(answer[5]));
                out.lines.push_back({buf, std::nullopt});
                // A counter that differs from the one remembered at the start means the operation
                // ended, so the follow-up stops and byte 6 is reported as the final status.
                if (answer[7] != counter) {
                    out.stopFollow = true;
                    out.status = answer[6];
                    out.lines.push_back({"编程结束!!", std::nullopt});
                    out.lines.push_back(
                        {std::string(statusName(answer[6])), statusColour(answer[6])});
                }
            } else {
                // Outside a follow-up, bytes 4..7 are shown as hexadecimal.
                out.lines.push_back({"最后状态为:" + hexText(answer + 4, 4), std::nullopt});
            }
            break;
        case kCmdReadConfig:
            out.model = answerText(answer, count, 4);
            out.lines.push_back({"配置芯片型号:" + *out.model, std::nullopt});
            // The caller goes on to read the code file name.
            out.readFileNameNext = true;
            break;
        case kCmdReadFileName:
            out.fileName = answerText(answer, count, 5);
            out.lines.push_back({"代码文件名:" + *out.fileName, std::nullopt});
            break;
        case kCmdUpdateId:
            out.lines.push_back({"更新成功!!", std::nullopt});
            break;
        case kCmdSetId:
            out.lines.push_back({"成功!!", std::nullopt});
            break;
        case kCmdSetAddress:
            out.lines.push_back({"设置地址成功!!", std::nullopt});
            break;
        case kCmdCodeSum:
        case kCmdTargetSum:
            // At least four hexadecimal digits are printed; larger sums show more.
            std::snprintf(buf, sizeof buf, "读取校验和为:0x%04x", unsigned(readU32(answer + 4)));
            out.lines.push_back({buf, kGreen});
            break;
        default:
            break;
    }
    return out;
}

}  // namespace bx::bus
