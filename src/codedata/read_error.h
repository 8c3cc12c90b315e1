// Why a code file was refused, with enough detail to name the line and the
// problem in the log.
#pragma once

#include <cstdint>
#include <string>

namespace bx::codedata {

enum ReadStatus : int {
    ReadOk = 0,
    ReadCannotOpen = 1,        // missing, unreadable or not a regular file
    ReadTooLarge = 2,          // file over kMaxCodeFileBytes
    ReadNoEndRecord = 3,       // Intel HEX without its end-of-file record
    ReadBadChecksum = 4,       // record checksum wrong (line, expected, found)
    ReadBadRecordLength = 5,   // record shorter or longer than its byte count says (line)
    ReadBadAddressRecord = 6,  // type 02/04 record without exactly two data bytes (line)
    ReadPastAddressSpace = 7,  // data would run past address 0xFFFFFFFF (line)
    ReadBlockTooLarge = 8,     // a block over kMaxBlockBytes
    ReadOutOfMemory = 9,
    ReadBadCharacter = 10,  // a character other than a hexadecimal digit or blank (line, found)
};

struct ReadError {
    int status = ReadOk;
    uint32_t line = 0;     // 1-based line of the offending record, 0 when not about one line
    uint8_t expected = 0;  // ReadBadChecksum: checksum the record's bytes call for
    uint8_t found = 0;     // ReadBadChecksum: checksum written in the file;
                           // ReadBadCharacter: the character
    // Set on success too: records of the file overlap with different bytes
    // (the later record's bytes are kept), lowest such address.
    bool overlap = false;
    uint32_t overlapAddress = 0;
};

// The problem in words (UTF-8), for the log line that follows the message
// box, e.g. "第12行: 校验和错误, 应为0x3C, 实际为0x3D" or
// "第3行: 含非十六进制字符'G'".
std::string describeReadError(const ReadError& error);

// The warning for a file loaded with overlapping records, e.g.
// "警告: 数据记录重叠且内容不同, 首个重叠地址0x1008, 以文件中靠后的记录为准".
std::string describeOverlap(const ReadError& error);

}  // namespace bx::codedata
