// The texts the main window shows for code files: the open-file filter, the
// list row, the info line, the address dialog's end address, and the
// failure messages. All UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codedata/read_error.h"

namespace bx::codedata {

// Filter of the open-file dialog behind "添加".
extern const char* const kCodeFileFilter;

// Column "数据大小" of a loaded file's row: "%d(%0.3fkb)" with total, total/1024.
std::string listRowSizeText(uint32_t total);

// Info line: "数据大小:%d(%1.2fkb), 校验和:0x%04x".
std::string infoLineText(uint32_t total, uint16_t checksum);

// Address dialog "设置地址" for a raw binary of `length` bytes. The end text
// it opens with: length − 1 in upper-case hexadecimal ("" for an empty file).
std::string initialEndAddressText(uint32_t length);

// A change of the start text. All hexadecimal digits (empty counts as 0) and
// the data fitting below 2^32 → *start and *endText (start + length − 1 in
// lower-case hexadecimal, "" for an empty file) are set, true. Otherwise
// false: the dialog shows "输入有误!!" and both keep their last values.
bool startAddressChanged(std::string_view startText, uint32_t length, uint32_t* start,
                         std::string* endText);

enum CodeMessageId : int {
    MsgOpenFailed,      // text file or binary cannot be read
    MsgLoadFailed,      // binary over 4 MiB
    MsgInputInvalid,    // address dialog: start text not hexadecimal
    MsgFillEmpty,       // fill on, fill text empty
    MsgFillInvalid,     // fill text not hexadecimal
    MsgTooManyRegions,  // more than 100 regions
    MsgBlockTooLarge,   // combined image would start from a block over 4 MiB
    MsgOutOfMemory,     // no memory left for the combined image
    CodeMessageCount,
};

enum MessageKind : int { ShownInMessageBox = 0, ShownInLog = 1 };

struct CodeMessage {
    CodeMessageId id;
    MessageKind kind;
    const char* text;  // "%s" stands for the file's path where present
};

const CodeMessage& codeMessage(CodeMessageId id);

// The message's text with "%s" replaced by the path.
std::string formatCodeMessage(CodeMessageId id, std::string_view path = {});

// The message for a ComposeStatus other than ComposeOk and
// ComposeNothingLoaded (which stay silent); -1 for those.
int composeStatusMessage(int composeStatus);

// The log line explaining a refused code file: "<path>: <problem>".
std::string readFailureLogText(std::string_view path, const ReadError& error);

}  // namespace bx::codedata
