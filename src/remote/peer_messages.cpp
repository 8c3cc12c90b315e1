/*
 * Encodes and decodes peer messages as command frames: a link::CommandFrame header followed by a
 * payload. A table maps each PeerKind to a command, a code and a payload shape. Encoders look up a
 * kind's row, while parsePeer scans the rows in order and takes the first whose command, code and
 * payload shape all match. Numbers are big-endian, and text travels as NUL-terminated GBK
 * converted to and from UTF-8. fitClientName trims names by their GBK size.
 */
#include "remote/peer_messages.h"

#include <cstring>

#include "link/frames.h"
#include "platform/text.h"

namespace bx::remote {

namespace {

// None is empty; Text is non-empty and contains a NUL; Number and Zero4 are 4 bytes; List is a
// 4-byte count followed by 16-byte ids; Info has the fixed record length.
enum class Payload : uint8_t { None, Text, Number, List, Info, Zero4 };

// The table order matters, because the parser takes the first fit. For example, AttachProgrammer
// and ProgrammerChoice share command and code 253, and only an empty payload versus a 4-byte
// payload separates them.
struct Row {
    PeerKind kind;
    uint16_t command;
    uint16_t code;
    Payload payload;
};

// Rows sharing command and code are told apart by their payload.
constexpr Row kRows[] = {
    {PeerKind::SearchRequest, kCmdSearch, kCodeSearchRequest, Payload::None},
    {PeerKind::SearchReply, kCmdSearch, kCodeSearchReply, Payload::Text},
    {PeerKind::Announce, kCmdSearch, kCodeAnnounce, Payload::Text},
    {PeerKind::ConnectRequest, kCmdConnect, kCodeConnectRequest, Payload::None},
    {PeerKind::Accept, kCmdConnect, 253, Payload::None},
    {PeerKind::Refuse, kCmdConnect, 251, Payload::None},
    {PeerKind::Disconnect, kCmdDisconnect, 251, Payload::None},
    {PeerKind::AttachProgrammer, kCmdAttach, 253, Payload::None},
    {PeerKind::ProgrammerList, kCmdAttach, kCodeProgrammerList, Payload::List},
    {PeerKind::ProgrammerChoice, kCmdAttach, 253, Payload::Number},
    {PeerKind::BadChoice, kCmdAttach, 252, Payload::None},
    {PeerKind::DetachProgrammer, kCmdDetach, 253, Payload::None},
    {PeerKind::ProgrammerInfo, kCmdInfo, 253, Payload::Info},
    {PeerKind::ModelName, kCmdModel, 253, Payload::Text},
    {PeerKind::Chat, kCmdChat, 253, Payload::Text},
    {PeerKind::LogText, kCmdLogText, 253, Payload::Text},
    {PeerKind::ProgressTotal, kCmdTotal, 253, Payload::Number},
    {PeerKind::ProgressPosition, kCmdPosition, 253, Payload::Number},
    {PeerKind::JobEnded, kCmdJobEnded, 253, Payload::None},
    {PeerKind::VerdictGood, kCmdVerdict, 199, Payload::None},
    {PeerKind::VerdictUnusable, kCmdVerdict, 200, Payload::None},
    {PeerKind::UnservedJob, kCmdVerdict, 251, Payload::Zero4},
};

// An unknown kind falls back to the first row.
const Row& rowOf(PeerKind kind) {
    for (const Row& r : kRows)
        if (r.kind == kind) return r;
    return kRows[0];
}

// Big-endian: the bytes 00 00 01 02 give 258.
uint32_t getBig32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void putBig32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

bool payloadFits(Payload kind, const uint8_t* p, size_t n) {
    switch (kind) {
        case Payload::None:
            return n == 0;
        case Payload::Text:
            return n > 0 && std::memchr(p, 0, n) != nullptr;
        case Payload::Number:
            return n == 4;
        case Payload::List: {
            if (n < 4) return false;
            uint32_t count = getBig32(p);
            // Comparing count with (n-4)/16 first keeps count*16 from overflowing; with n=36, only
            // count 2 passes.
            return count <= (n - 4) / 16 && n == 4 + size_t(count) * 16;
        }
        case Payload::Info:
            return n == size_t(kInfoRecordLength);
        case Payload::Zero4:
            return n == 4;
    }
    return false;
}

}  // namespace

// Reads up to the first NUL, or to the end if there is none, and converts the GBK bytes to UTF-8.
std::string PeerMessage::text() const {
    if (payload.empty()) return {};  // memchr must not see the null data of an empty payload
    const void* end = std::memchr(payload.data(), 0, payload.size());
    size_t n = end ? size_t(static_cast<const uint8_t*>(end) - payload.data()) : payload.size();
    return gbkToUtf8(std::string_view(reinterpret_cast<const char*>(payload.data()), n));
}

// Gives 0 for payloads shorter than 4 bytes, which looks the same as a sent 0.
uint32_t PeerMessage::number() const {
    return payload.size() >= 4 ? getBig32(payload.data()) : 0;
}

// Reads count ids of 16 bytes each after the count, relying on the exact List length that
// parsePeer checked for this kind.
std::vector<DeviceId> PeerMessage::programmers() const {
    std::vector<DeviceId> ids;
    if (kind != PeerKind::ProgrammerList) return ids;
    uint32_t count = number();
    for (uint32_t i = 0; i < count; ++i) {
        DeviceId id;
        std::memcpy(id.data(), payload.data() + 4 + size_t(i) * 16, 16);
        ids.push_back(id);
    }
    return ids;
}

// A payload longer than 0xFFFF minus the header is cut without notice. The header records both the
// whole frame length and the payload length.
Bytes encodeFrame(uint16_t command, uint16_t code, const uint8_t* payload, size_t length) {
    if (length > 0xFFFF - link::kCommandHeader) length = 0xFFFF - link::kCommandHeader;
    Bytes out(link::kCommandHeader + length);
    link::CommandFrame{uint16_t(out.size()), command, code, uint16_t(length)}.write(out.data());
    if (length) std::memcpy(out.data() + link::kCommandHeader, payload, length);
    return out;
}

// Zero4 kinds get four zero bytes; every other kind gets an empty payload.
Bytes encodePeer(PeerKind kind) {
    const Row& r = rowOf(kind);
    if (r.payload == Payload::Zero4) {
        const uint8_t zero[4] = {};
        return encodeFrame(r.command, r.code, zero, 4);
    }
    return encodeFrame(r.command, r.code, nullptr, 0);
}

// For example, "ab" becomes the bytes 'a', 'b', 0 with a payload length of 3. The single reserved
// byte keeps room for the terminator after truncation.
Bytes encodePeerText(PeerKind kind, std::string_view utf8) {
    const Row& r = rowOf(kind);
    std::string gbk = utf8ToGbk(utf8);
    // A NUL inside the text would end it early on the other side anyway.
    gbk = gbk.substr(0, gbk.find('\0'));
    // The frame's length field is 16 bits.
    const size_t room = 0xFFFF - link::kCommandHeader - 1;
    if (gbk.size() > room) gbk.resize(room);
    gbk.push_back('\0');
    return encodeFrame(r.command, r.code, reinterpret_cast<const uint8_t*>(gbk.data()), gbk.size());
}

Bytes encodePeerNumber(PeerKind kind, uint32_t value) {
    const Row& r = rowOf(kind);
    uint8_t p[4];
    putBig32(p, value);
    return encodeFrame(r.command, r.code, p, 4);
}

// The frame is a big-endian count followed by each 16-byte id in order.
Bytes encodeProgrammerList(const std::vector<DeviceId>& ids) {
    Bytes p(4 + ids.size() * 16);
    putBig32(p.data(), uint32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) std::memcpy(p.data() + 4 + i * 16, ids[i].data(), 16);
    return encodeFrame(kCmdAttach, kCodeProgrammerList, p.data(), p.size());
}

Bytes encodeProgrammerInfo(const uint8_t* record) {
    return encodeFrame(kCmdInfo, 253, record, kInfoRecordLength);
}

// Rejects the datagram unless the header's total length equals its actual length and the header
// plus payload length also equals it. A command, code and payload that match no row give nullopt.
std::optional<PeerMessage> parsePeer(const uint8_t* data, int length) {
    if (!data || length < int(link::kCommandHeader)) return std::nullopt;
    const link::CommandFrame h = link::CommandFrame::read(data);
    if (h.length != length || size_t(h.extra) + link::kCommandHeader != size_t(length))
        return std::nullopt;
    const uint8_t* payload = data + link::kCommandHeader;
    for (const Row& r : kRows) {
        if (r.command != h.command || r.code != h.parameter) continue;
        if (!payloadFits(r.payload, payload, h.extra)) continue;
        PeerMessage m;
        m.kind = r.kind;
        m.command = h.command;
        m.code = h.parameter;
        m.payload.assign(payload, payload + h.extra);
        return m;
    }
    return std::nullopt;
}

// A name that already fits is returned unchanged. Otherwise the loop walks whole UTF-8 characters,
// a lead byte plus its 10xxxxxx continuation bytes, converts each one alone, and adds up their GBK
// widths. If only 1 byte of room remains and the next character needs 2, the name is cut before
// that character.
std::string fitClientName(std::string_view utf8) {
    if (utf8ToGbk(utf8).size() <= size_t(kMaxClientNameBytes)) return std::string(utf8);
    // Cut before the first character that would not fit, whole characters only.
    size_t gbkBytes = 0, end = 0;
    while (end < utf8.size()) {
        size_t next = end + 1;
        while (next < utf8.size() && (uint8_t(utf8[next]) & 0xC0) == 0x80) ++next;
        size_t width = utf8ToGbk(utf8.substr(end, next - end)).size();
        if (gbkBytes + width > size_t(kMaxClientNameBytes)) break;
        gbkBytes += width;
        end = next;
    }
    return std::string(utf8.substr(0, end));
}

}  // namespace bx::remote
