/*
 * Plays the programmer's side of the command protocol as a state machine over phase_. In Idle it
 * takes commands: transfer open, the two information queries and update entry. Size then takes a
 * 4-byte length, Data collects the pieces, and Closing waits for the done command before giving
 * the verdict. handle is the entry point for each received message: it drops stale transfers,
 * applies the configured faults and sets the reply delay. Replies and side effects come back in a
 * CoreOutput. A Restart action pairs with rejoin, which applies the identity, firmware version and
 * update mode that update entry or the verdict set up.
 */
#include "sim/programmer_core.h"

#include <cstring>

#include "codedata/download_project.h"
#include "link/frames.h"
#include "sim/receive_check.h"

namespace bx::sim {

using link::get16;
using link::get32;
using link::put16;
using link::put32;

namespace {

enum : uint16_t {
    CmdTransfer = 1,
    CmdInfo = 2,
    CmdUpdateEntry = 19,
    InfoFirst = 192,
    InfoSecond = 191,
    InfoWholeCode = 1,
    UpdateNow = 189,
    UpdateRestart = 190,
};

// The second information reply is 80 bytes: an 8-byte header plus record bytes 12-83, which are 72
// bytes.
constexpr int kSecondInfoFrame = 80;
constexpr int kHostSends = 5;  // sends of one piece before the host gives up

bool isTransferJob(uint16_t p) {
    return p == link::JobFirmwareFile || p == link::JobFirmwareHex || p == link::JobDownload;
}

}  // namespace

// Bytes 0-2 are fixed and n fills bytes 8-11 with its high byte first, so n = 0x0102 gives bytes
// 10 and 11 the values 0x01 and 0x02, with the rest zero.
UniqueId defaultUniqueId(uint32_t n) {
    UniqueId id{0x53, 0x49, 0x4D};
    for (int i = 0; i < 4; ++i) id[size_t(11 - i)] = uint8_t(n >> (8 * i));
    return id;
}

ProgrammerCore::ProgrammerCore(const ProgrammerConfig& config) : config_(config) {}

// Writes 16 bytes: the 12-byte unique id, then the firmware version. verdict checks sealed
// transfers against this value.
void ProgrammerCore::identity(uint8_t* out16) const {
    std::memcpy(out16, config_.uniqueId.data(), kUniqueIdLength);
    put32(out16 + kUniqueIdLength, config_.firmwareVersion);
}

std::vector<uint8_t> ProgrammerCore::infoRecord() const {
    // Bytes 28-43 and 48-83 stay zero; only the versions, counters and limit are filled in.
    std::vector<uint8_t> r(kInfoLength, 0);
    put32(&r[0], config_.firmwareVersion);
    put32(&r[4], config_.iapVersion);
    put32(&r[8], config_.hardwareVersion);
    put32(&r[12], config_.totalCount);
    put32(&r[16], config_.currentCount);
    put32(&r[20], config_.totalSuccess);
    put32(&r[24], config_.currentSuccess);
    put32(&r[44], config_.limitCount);
    return r;
}

// connectionBytes_ is left alone, so disconnectAfterBytes counts across every transfer on one
// connection.
void ProgrammerCore::resetTransfer() {
    phase_ = Phase::Idle;
    jobType_ = 0;
    expected_ = 0;
    resendsGiven_ = 0;
    firstPiece_ = true;
    data_.clear();
}

// Must run for each new connection so that the byte count behind disconnectAfterBytes starts at
// zero.
void ProgrammerCore::connectionOpened() {
    resetTransfer();
    connectionBytes_ = 0;
}

// Applies on return what the restart prepared: the new id, the new firmware version only after an
// accepted firmware package, and update mode only after an update entry that asked for a restart.
void ProgrammerCore::rejoin() {
    if (config_.rejoinId) config_.uniqueId = *config_.rejoinId;
    if (restartsIntoNewFirmware_ && config_.newFirmwareVersion)
        config_.firmwareVersion = *config_.newFirmwareVersion;
    updateMode_ = restartsIntoUpdate_;
    restartsIntoUpdate_ = false;
    restartsIntoNewFirmware_ = false;
    resetTransfer();
}

std::vector<uint8_t> ProgrammerCore::reply(uint16_t command, uint16_t code, uint16_t extra) const {
    std::vector<uint8_t> r(link::kCommandHeader);
    link::CommandFrame{8, command, code, extra}.write(r.data());
    return r;
}

bool ProgrammerCore::silent(SilentAt stage) const {
    return config_.faults.silentAt == SilentAt::All || config_.faults.silentAt == stage;
}

CoreOutput ProgrammerCore::handle(const uint8_t* data, size_t length, uint64_t nowMs) {
    // Idle time is measured from lastActivity_, which already includes the slow-reply delay. The
    // fault delay therefore never counts as the host going quiet.
    if (phase_ != Phase::Idle && nowMs > lastActivity_ + kStaleTransferMs) resetTransfer();
    lastActivity_ = nowMs + config_.faults.slowMs;
    // Checked after the timestamp, so even a fully silent programmer still times out its transfer
    // state.
    if (config_.faults.silentAt == SilentAt::All) return {};
    CoreOutput out;
    switch (phase_) {
        case Phase::Idle:
            out = handleCommand(data, length);
            break;
        case Phase::Size:
            out = handleSize(data, length);
            break;
        case Phase::Data:
            out = handlePiece(data, length);
            break;
        case Phase::Closing:
            out = handleClosing(data, length);
            break;
    }
    // The delay is set only when there is something to send; a silent stage returns with no delay.
    if (!out.replies.empty()) out.delayMs = config_.faults.slowMs;
    return out;
}

CoreOutput ProgrammerCore::handleCommand(const uint8_t* data, size_t length) {
    CoreOutput out;
    // Command at offset 2 and parameter at offset 4 both need a full header; anything shorter is
    // ignored.
    if (length < link::kCommandHeader) return out;
    const uint16_t command = get16(data + 2);
    const uint16_t parameter = get16(data + 4);
    if (command == CmdTransfer && isTransferJob(parameter)) {
        if (silent(SilentAt::Opening)) return out;
        resetTransfer();
        jobType_ = parameter;
        phase_ = Phase::Size;
        // The extra field tells the host the piece size to send.
        out.replies.push_back(reply(CmdTransfer, link::CodeReady, config_.pieceSize));
    } else if (command == CmdInfo && parameter == InfoFirst) {
        std::vector<uint8_t> record = infoRecord();
        if (config_.infoForm == InfoForm::Whole) {
            put16(&record[4], InfoWholeCode);
            out.replies.push_back(std::move(record));
        } else {
            // Split form: the header says 12 payload bytes follow, and those are record bytes
            // 0-11.
            std::vector<uint8_t> r(link::kCommandHeader + 12);
            link::CommandFrame{uint16_t(r.size()), CmdInfo, InfoFirst, 12}.write(r.data());
            std::memcpy(&r[8], record.data(), 12);
            out.replies.push_back(std::move(r));
        }
    } else if (command == CmdInfo && parameter == InfoSecond) {
        std::vector<uint8_t> record = infoRecord();
        std::vector<uint8_t> r(kSecondInfoFrame);
        // With wrongInfoCode the code becomes 190, the restart code of update entry.
        const uint16_t code = config_.faults.wrongInfoCode ? InfoSecond - 1 : InfoSecond;
        link::CommandFrame{kSecondInfoFrame, CmdInfo, code, kSecondInfoFrame - 8}.write(r.data());
        std::memcpy(&r[8], &record[12], kInfoLength - 12);
        out.replies.push_back(std::move(r));
    } else if (command == CmdUpdateEntry && !config_.faults.silentUpdateEntry) {
        // Once in update mode, every later update entry is answered at once with 189.
        if (updateMode_ || config_.updateEntry == UpdateEntry::Direct) {
            updateMode_ = true;
            out.replies.push_back(reply(CmdUpdateEntry, UpdateNow, 0));
        } else {
            // The flag is kept until rejoin, so the programmer returns in update mode and then
            // answers 189.
            restartsIntoUpdate_ = true;
            out.replies.push_back(reply(CmdUpdateEntry, UpdateRestart, 0));
            out.action = CoreOutput::Restart;
        }
    }
    // Anything else gets no answer, as an unknown request on the device.
    return out;
}

CoreOutput ProgrammerCore::handleSize(const uint8_t* data, size_t length) {
    CoreOutput out;
    if (silent(SilentAt::Size)) return out;
    // A size message that is not exactly 4 bytes drops the transfer and gets the refusal code.
    if (length != 4) {
        resetTransfer();
        out.replies.push_back(reply(CmdTransfer, link::CodeSizeRefused, 0));
        return out;
    }
    // Big-endian: the bytes 00 00 08 00 give 2048.
    expected_ = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 |
                uint32_t(data[3]);
    if (expected_ > kMaxTransferBytes) {
        resetTransfer();
        out.replies.push_back(reply(CmdTransfer, link::CodeSizeRefused, 0));
        return out;
    }
    data_.clear();
    data_.reserve(expected_);
    // A zero size skips Data and goes straight to waiting for the closing command.
    phase_ = expected_ == 0 ? Phase::Closing : Phase::Data;
    out.replies.push_back(reply(CmdTransfer, link::CodeReady, config_.pieceSize));
    return out;
}

CoreOutput ProgrammerCore::handlePiece(const uint8_t* data, size_t length) {
    CoreOutput out;
    // Counts every piece, including ones answered with a resend request, since those bytes came
    // over the connection too.
    connectionBytes_ += length;
    const Faults& f = config_.faults;
    if (f.disconnectAfterBytes >= 0 && connectionBytes_ >= uint64_t(f.disconnectAfterBytes)) {
        out.action = CoreOutput::Disconnect;
        return out;
    }
    // Piece silence applies only until the first piece is accepted; later pieces are answered.
    if (firstPiece_ && silent(SilentAt::Piece)) return out;
    const size_t left = expected_ - data_.size();
    // An empty piece, or one larger than what is still expected, ends the transfer with an error.
    if (length == 0 || length > left) {
        resetTransfer();
        out.replies.push_back(reply(CmdTransfer, link::CodeTransferError, 0));
        return out;
    }
    // The piece is not stored. With resendsPerPiece 2, the first two sends of each piece get the
    // resend code and the third is kept. With 5 or more, the fifth resend request resets to Idle.
    if (resendsGiven_ < f.resendsPerPiece) {
        out.replies.push_back(reply(CmdTransfer, link::CodeResend, config_.pieceSize));
        // The host sends a piece at most kHostSends times: after that many
        // resend requests it has given the transfer up.
        if (++resendsGiven_ >= kHostSends) resetTransfer();
        return out;
    }
    resendsGiven_ = 0;
    firstPiece_ = false;
    data_.insert(data_.end(), data, data + length);
    // Pieces must add up exactly to expected_; only then does the closing command get an answer.
    if (data_.size() == expected_) phase_ = Phase::Closing;
    out.replies.push_back(reply(CmdTransfer, link::CodeReady, config_.pieceSize));
    return out;
}

CoreOutput ProgrammerCore::handleClosing(const uint8_t* data, size_t length) {
    // Only a bare header carrying command 1 and the done code closes the transfer.
    if (length == link::kCommandHeader && get16(data + 2) == CmdTransfer &&
        get16(data + 4) == link::CodeDone) {
        if (silent(SilentAt::Closing)) return {};
        return verdict();
    }
    // Not the closing command: the host has started over.
    resetTransfer();
    return handleCommand(data, length);
}

CoreOutput ProgrammerCore::verdict() {
    CoreOutput out;
    // The acknowledgement of the closing command always comes first; the verdict code, when not
    // silenced, follows it as a second reply.
    out.replies.push_back(reply(CmdTransfer, link::CodeDone, 0));
    uint8_t id[kIdentityLength];
    identity(id);
    // A programmer checking under another identity refuses every sealed transfer.
    if (config_.faults.wrongIdentity) id[0] = uint8_t(~id[0]);
    ReceiveResult check = checkReceived(id, jobType_, data_);
    // data_ is moved into the record here, and resetTransfer below clears it for the next
    // transfer.
    ReceivedTransfer t{jobType_, std::move(data_), check.verdict == VerdictAccepted, check.verdict};
    if (!silent(SilentAt::Verdict)) out.replies.push_back(reply(CmdTransfer, t.verdict, 0));
    if (t.verified && t.jobType == link::JobDownload) {
        // A new project: the counts of the current configuration start again.
        config_.currentCount = 0;
        config_.currentSuccess = 0;
        lastProject_ = std::move(check.opened);
        // The limit is read from the opened project, so a new project replaces the limit that was
        // configured.
        config_.limitCount = get32(lastProject_->data() + codedata::kProjectLimitOffset);
        out.projectAccepted = true;
    } else if (t.verified) {
        // A new firmware: the programmer restarts into it.
        lastFirmware_ = std::move(check.opened);
        out.firmwareAccepted = true;
        restartsIntoNewFirmware_ = true;
        out.action = CoreOutput::Restart;
    }
    // last_ is replaced after every closing, whether the transfer was accepted or refused.
    last_ = std::move(t);
    resetTransfer();
    return out;
}

}  // namespace bx::sim
