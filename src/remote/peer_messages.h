// The messages between peers: one command frame per datagram (u16 length,
// command, code, payload length, little-endian; then the payload). Numbers
// inside payloads are u32 big-endian; texts are GBK on the wire, NUL-ended,
// the NUL counted in the payload length. Built and checked here only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bx::remote {

using Bytes = std::vector<uint8_t>;
using DeviceId = std::array<uint8_t, 16>;  // a programmer's identification

// The peer messages, one per row of the table in peer_messages.cpp.
enum class PeerKind : uint8_t {
    SearchRequest,     // 20/186
    SearchReply,       // 20/185 text: client name
    Announce,          // 20/184 text: client name
    ConnectRequest,    // 21/183
    Accept,            // 21/253 (also its echo)
    Refuse,            // 21/251
    Disconnect,        // 22/251
    AttachProgrammer,  // 23/253, no payload (request; the client's "opened" answer too)
    ProgrammerList,    // 23/181 u32 n, n × 16 bytes
    ProgrammerChoice,  // 23/253 u32 index
    BadChoice,         // 23/252
    DetachProgrammer,  // 24/253
    ProgrammerInfo,    // 27/253 84-byte information record
    ModelName,         // 28/253 text
    Chat,              // 13/253 text
    LogText,           // 12/253 text
    ProgressTotal,     // 4/253 u32
    ProgressPosition,  // 5/253 u32
    JobEnded,          // 14/253
    VerdictGood,       // 6/199
    VerdictUnusable,   // 6/200
    UnservedJob,       // 6/251 4 zero bytes
};

constexpr uint16_t kCmdSearch = 20, kCmdConnect = 21, kCmdDisconnect = 22, kCmdAttach = 23,
                   kCmdDetach = 24, kCmdInfo = 27, kCmdModel = 28, kCmdChat = 13, kCmdLogText = 12,
                   kCmdTotal = 4, kCmdPosition = 5, kCmdJobEnded = 14, kCmdVerdict = 6;
constexpr uint16_t kCodeSearchRequest = 186, kCodeSearchReply = 185, kCodeAnnounce = 184,
                   kCodeConnectRequest = 183, kCodeProgrammerList = 181;
constexpr int kInfoRecordLength = 84;
// Names kept of a found client: at most this many GBK bytes (plus the NUL).
constexpr int kMaxClientNameBytes = 127;

// A checked datagram.
struct PeerMessage {
    PeerKind kind = PeerKind::SearchRequest;
    uint16_t command = 0;
    uint16_t code = 0;
    Bytes payload;  // as on the wire

    // Text rows: the text up to its NUL, as UTF-8.
    std::string text() const;
    // u32 rows (list count, choice, total, position): the number.
    uint32_t number() const;
    // ProgrammerList: the identifications.
    std::vector<DeviceId> programmers() const;
};

// Frames. Texts are given in UTF-8 and sent as GBK.
Bytes encodeFrame(uint16_t command, uint16_t code, const uint8_t* payload, size_t length);
Bytes encodePeer(PeerKind kind);                             // rows without payload
Bytes encodePeerText(PeerKind kind, std::string_view utf8);  // text rows
Bytes encodePeerNumber(PeerKind kind, uint32_t value);       // u32 rows
Bytes encodeProgrammerList(const std::vector<DeviceId>& ids);
Bytes encodeProgrammerInfo(const uint8_t* record);  // 84 bytes

// Checks a datagram: the length field must equal the datagram's length, the
// payload length must be what follows the header, the (command, code,
// payload) must be a row of the table and a text must end within its
// payload. Nothing otherwise.
std::optional<PeerMessage> parsePeer(const uint8_t* data, int length);

// A client name as a found client keeps it: cut at a character boundary so
// that its GBK form has at most kMaxClientNameBytes bytes.
std::string fitClientName(std::string_view utf8);

}  // namespace bx::remote
