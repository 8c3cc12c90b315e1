/*
 * Reads the programmer's 84-byte information record over a UsbPort and turns it into log text.
 * queryInfo sends command 2/192 through portCommand. A reply code of 1 carries the whole record,
 * while code 192 carries only its first 12 bytes, and a 2/191 request then brings the other 72.
 * formatInfo reads 32-bit fields of that record at fixed offsets.
 */
#include "link/programmer_info.h"

#include <cstdio>
#include <cstring>

#include "link/device_id.h"
#include "link/frames.h"
#include "link/procedures.h"
#include "link/usb_port.h"

namespace bx::link {

namespace {

constexpr int kFirstPart = 12;    // record bytes carried by the 192 reply
constexpr int kSecondReply = 80;  // the 191 reply: header and record bytes 12-83
constexpr uint16_t kInfoCommand = 2;
constexpr uint16_t kInfoFirst = 192;
constexpr uint16_t kInfoSecond = 191;
constexpr int kWholeRecord = 1;  // code of a reply that is the whole record

}  // namespace

int queryInfo(UsbPort& port, uint8_t* buffer, int capacity) {
    if (!buffer || capacity < kInfoRecordLength) return 0;
    uint8_t reply[256] = {};
    int received = 0;
    uint8_t record[kInfoRecordLength];
    // Every part must have arrived in full: a record with missing bytes would
    // show numbers the programmer never sent.
    switch (portCommand(port, kInfoCommand, kInfoFirst, reply, sizeof reply, &received)) {
        case kInfoFirst: {
            if (received < int(kCommandHeader) + kFirstPart) return 0;
            std::memcpy(record, reply + kCommandHeader, kFirstPart);
            uint8_t frame[kCommandHeader];
            // A header-only frame: its length field is the header size itself, and its code 191
            // asks for the rest of the record.
            CommandFrame{uint16_t(kCommandHeader), kInfoCommand, kInfoSecond, 0}.write(frame);
            port.write(frame, int(kCommandHeader));
            uint8_t second[kSecondReply] = {};
            // The write result is not checked, so a lost request shows up here as a short reply.
            if (port.readAll(second, kSecondReply, kPortTimeoutMs) < kSecondReply) return 0;
            // The field at offset 4 must echo 191, so a reply to some other command is not taken
            // for the second part.
            if (get16(second + 4) != kInfoSecond) return 0;
            std::memcpy(record + kFirstPart, second + kCommandHeader,
                        kInfoRecordLength - kFirstPart);
            break;
        }
        case kWholeRecord:
            if (received < kInfoRecordLength) return 0;
            // Here the record starts at the reply's first byte, and no header is skipped.
            std::memcpy(record, reply, kInfoRecordLength);
            break;
        default:
            return 0;
    }
    // Reached only when every part arrived; on any failure the caller's buffer stays as it was.
    std::memcpy(buffer, record, kInfoRecordLength);
    return kInfoRecordLength;
}

std::string formatInfo(const uint8_t* record) {
    // Reinterprets the 32-bit field as signed, so 0xFFFFFFFF reads as -1, which the limit line
    // below tests for.
    auto number = [&](int offset) { return int(int32_t(get32(record + offset))); };
    auto line = [](std::string& text, const char* label, const std::string& value) {
        text += label;
        text += value;
        text += "\r\n";
    };
    const uint32_t hardware = get32(record + 8);
    char hw[16];
    // The high nibble is the major number and the low nibble the minor number: 0x23 gives "V2.3".
    std::snprintf(hw, sizeof hw, "V%d.%d", int(hardware >> 4 & 15), int(hardware & 15));

    std::string text = "编程器信息:\r\n**************************************\r\n";
    line(text, "固件版本:", formatVersion(get32(record + 0)));
    line(text, "IAP版本:", formatVersion(get32(record + 4)));
    line(text, "硬件版本:", hw);
    line(text, "总编程次数:", std::to_string(number(12)));
    line(text, "总成功次数:", std::to_string(number(20)));
    line(text, "当前配置编程次数:", std::to_string(number(16)));
    line(text, "当前配置成功次数:", std::to_string(number(24)));
    const int limit = number(44);
    line(text, "当前配置限制次数:", limit == -1 ? std::string("无限") : std::to_string(limit));
    text += "**************************************\r\n";
    return text;
}

}  // namespace bx::link
