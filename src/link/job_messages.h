// What a transfer job tells the main window: message bx::MsgJob (1025), sent
// synchronously, wParam the kind, lParam the value. Texts are UTF-8 and
// static, so a kind-12 pointer stays valid while the message is handled.
#pragma once

#include <cstdint>

namespace bx::link {

enum JobMessage : uintptr_t {
    JobMsgTotal = 4,     // lParam: total bytes of the transfer
    JobMsgProgress = 5,  // lParam: bytes so far
    JobMsgText = 12,     // lParam: const char* log text (may carry a colour prefix), or 0
    JobMsgEnded = 14,    // always the last message of a job
    JobMsgSucceeded = 15,
    JobMsgFailed = 16,
};

// Start, success and failure text of a USB job type.
struct JobTexts {
    const char* start;
    const char* success;
    const char* failure;
};

// The texts of job types 187, 188 and 196; null for the other types.
const JobTexts* jobTexts(uint32_t jobType);

extern const char* const kTextVerifying;      // "校验..."
extern const char* const kTextVerified;       // "校验正确!!"
extern const char* const kTextVerifyFailed;   // "@255000000校验失败!!!"
extern const char* const kTextNoResponse;     // "编程器无响应!!!"
extern const char* const kTextTransferError;  // "数据传输错误!!!"
extern const char* const kTextSendFailed;     // "@255000000发送数据失败"
extern const char* const kTextReceiveFailed;  // "@255000000接收数据失败"

}  // namespace bx::link
