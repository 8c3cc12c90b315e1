/*
 * Holds the fixed log texts a job sends, and picks a job type's start, success and failure texts.
 * Firmware types 187 and 188 share one set and 196 has its own.
 */
#include "link/job_messages.h"

#include "link/frames.h"

namespace bx::link {

const char* const kTextVerifying = "校验...";
const char* const kTextVerified = "校验正确!!";
const char* const kTextVerifyFailed = "@255000000校验失败!!!";
const char* const kTextNoResponse = "编程器无响应!!!";
const char* const kTextTransferError = "数据传输错误!!!";
const char* const kTextSendFailed = "@255000000发送数据失败";
const char* const kTextReceiveFailed = "@255000000接收数据失败";

const JobTexts* jobTexts(uint32_t jobType) {
    // The sets are function-local statics, so the pointers returned stay valid for the rest of the
    // program.
    static const JobTexts update{"开始更新...", "运行新固件...", "@255000000更新失败!!"};
    static const JobTexts download{"开始下载...", "@000255000下载成功!!", "@255000000下载失败!!"};
    switch (jobType) {
        case JobFirmwareFile:
        case JobFirmwareHex:
            return &update;
        case JobDownload:
            return &download;
        default:
            // Any other job type has no text set, so callers must check for null before reading
            // fields.
            return nullptr;
    }
}

}  // namespace bx::link
