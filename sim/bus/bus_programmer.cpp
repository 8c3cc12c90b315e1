/*
 * Simulates programmers that share one addressed bus. BusModel checks each host frame's length
 * byte and check byte, advances every running programming job to the given time, routes the frame
 * to the programmer with the matching address (or to all of them for broadcasts), and builds the
 * answer frame. Each SimProgrammer carries its own address, progress, counter, identifier and
 * sums, plus fault switches that silence, delay, truncate or alter its answers. parseProgrammer
 * builds one programmer from a comma-separated description whose first field is the bus address.
 */
#include "bus/bus_programmer.h"

#include <algorithm>
#include <sstream>

#include "bustool/bus_frame.h"
#include "platform/text.h"

namespace bx::bussim {

namespace {

using namespace bx::bus;

Bytes u32le(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

Bytes textPayload(const std::string& utf8, size_t lead) {
    // The answer starts with `lead` zero bytes, then the GBK text, then a terminating zero; room
    // leaves space for the header, the lead bytes and that zero.
    Bytes p(lead, 0);
    const std::string gbk = utf8ToGbk(utf8);
    // The whole answer must fit the length byte.
    const size_t room = kMaxFrame - kFrameHeader - lead - 1;
    p.insert(p.end(), gbk.begin(), gbk.begin() + long(std::min(gbk.size(), room)));
    p.push_back(0);
    return p;
}

// The stage of a programming run at `fraction` of its time.
uint8_t stageStatus(double fraction) {
    if (fraction < 0.1) return 20;  // CHIP_INIT_OK
    if (fraction < 0.25) return 9;  // ERASE_OK
    if (fraction < 0.85) return 2;  // CODE_NEW_BLOCK
    return 14;                      // VERIFY_OK
}

bool parseNumber(const std::string& text, uint32_t* out, bool hex) {
    // The digit limits stop long input early, but ten decimal digits can still exceed 32 bits
    // (9999999999), so the value builds in 64 bits and is rejected below.
    if (text.empty() || text.size() > (hex ? 8u : 10u)) return false;
    uint64_t v = 0;
    for (char c : text) {
        const int d = hex ? hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0) return false;
        v = v * (hex ? 16 : 10) + uint64_t(d);
    }
    if (v > 0xFFFFFFFFu) return false;
    *out = uint32_t(v);
    return true;
}

}  // namespace

Bytes answerFrame(uint8_t address, uint8_t command, const Bytes& payload) {
    std::optional<Bytes> f = buildBusFrame(address, command, payload.data(), payload.size());
    return f ? *f : Bytes{};
}

BusModel::BusModel(std::vector<SimProgrammer> programmers, unsigned programMs)
    : programmers_(std::move(programmers)), programMs_(programMs) {}

// With programMs_ 1000 and a start at 0, a call at 300 gives f 0.3, percent 30 and status 2. A
// call at 1000 or later finishes the run, sets endStatus and bumps the counter once, because
// programming is cleared.
void BusModel::advance(uint64_t now) {
    for (SimProgrammer& p : programmers_) {
        if (!p.programming) continue;
        const uint64_t elapsed = now - p.startedAt;
        if (elapsed >= programMs_) {
            p.programming = false;
            p.percent = 100;
            p.status = p.endStatus;
            ++p.counter;
        } else {
            const double f = programMs_ ? double(elapsed) / programMs_ : 1.0;
            p.percent = uint8_t(f * 100);
            p.status = stageStatus(f);
        }
    }
}

std::optional<Bytes> BusModel::handle(const Bytes& frame, uint64_t now, unsigned* delayMs) {
    *delayMs = 0;
    // The first byte must equal the whole frame length and the fourth byte must match checkByte,
    // otherwise no answer is given at all.
    if (frame.size() < kFrameHeader || frame[0] != frame.size()) return std::nullopt;
    if (checkByte(frame.data(), frame.size()) != frame[3]) return std::nullopt;  // garbled
    // Progress is advanced before answering, so a status read reflects the time of this frame.
    advance(now);
    const uint8_t address = frame[1];
    const uint8_t command = frame[2];
    if (address == kBroadcastAddress) {
        // A broadcast start reaches silent programmers too; only answers are suppressed.
        if (command == kCmdStartProgramming) {
            for (SimProgrammer& p : programmers_) answer(p, frame, now);
            return std::nullopt;  // nobody answers a broadcast start
        }
        if (command != kCmdSetAddress) return std::nullopt;
        // Everyone on the bus takes the new address; the first one's answer
        // is what reaches the host (addresses are given one programmer at a time).
        std::optional<Bytes> first;
        for (SimProgrammer& p : programmers_) {
            if (p.faults.silent) continue;
            std::optional<Bytes> a = answer(p, frame, now);
            if (!first && a) {
                first = a;
                *delayMs = p.faults.slowMs;
            }
        }
        return first;
    }
    // Only the first programmer holding the address is considered. If that one is silent, the
    // search stops, so a later duplicate never answers.
    for (SimProgrammer& p : programmers_) {
        if (p.address != address) continue;
        if (p.faults.silent) return std::nullopt;
        *delayMs = p.faults.slowMs;
        return answer(p, frame, now);
    }
    return std::nullopt;
}

std::optional<Bytes> BusModel::answer(SimProgrammer& p, const Bytes& frame, uint64_t now) {
    const uint8_t command = frame[2];
    const Bytes payload(frame.begin() + kFrameHeader, frame.end());
    Bytes out;
    bool ok = true;
    switch (command) {
        case kCmdStartProgramming:
            // Starting again while running keeps the original start time, so repeated starts do
            // not extend the run.
            if (!p.programming) {
                p.programming = true;
                p.startedAt = now;
                p.percent = 0;
                p.status = 20;
            }
            out = {0, 0, 0, p.counter};
            break;
        case kCmdReadStatus:
            out = {uint8_t(p.programming ? 1 : 0), p.percent, p.status, p.counter};
            break;
        case kCmdReadConfig:
            out = textPayload(p.model, 0);
            break;
        case kCmdReadFileName:
            // silentFileName gives no frame, while noFileName gives a failure answer with an empty
            // payload.
            if (p.faults.silentFileName) return std::nullopt;
            ok = !p.faults.noFileName;
            if (ok) out = textPayload(p.fileName, 1);
            break;
        case kCmdUpdateId:
            ok = !payload.empty() && payload.size() <= kMaxIdBytes;
            if (ok) p.idValue = payload;
            break;
        case kCmdSetId:
            // Eight 0xFF bytes clear the identifier. Any other payload must hold a 32-bit length,
            // a 32-bit address and exactly `length` value bytes.
            if (payload.size() == 8 &&
                std::all_of(payload.begin(), payload.end(), [](uint8_t b) { return b == 0xFF; })) {
                p.idSet = false;
                p.idValue.clear();
                p.idLength = p.idAddress = 0;
                break;
            }
            ok = payload.size() >= 8;
            if (ok) {
                const uint32_t length = readU32(payload.data());
                ok = length >= 1 && length <= kMaxIdBytes && payload.size() == 8 + length;
                if (ok) {
                    p.idSet = true;
                    p.idLength = length;
                    p.idAddress = readU32(payload.data() + 4);
                    p.idValue.assign(payload.begin() + 8, payload.end());
                }
            }
            break;
        case kCmdSetAddress:
            // The answer is built from p.address after the change, so it comes from the new
            // address and echoes it, or the old one on failure.
            ok = payload.size() == 1 && payload[0] >= 1 && payload[0] < kBroadcastAddress;
            if (ok) p.address = payload[0];
            out = {p.address, 0, 0, 0};
            break;
        case kCmdCodeSum:
            out = u32le(p.codeSum);
            break;
        case kCmdTargetSum:
            out = u32le(p.targetSum);
            break;
        default:
            ok = false;
            break;
    }
    // A failed command is answered as 0xFF. wrongCommand flips the top bit of the received command
    // and replaces even that failure code.
    uint8_t answered = ok ? command : uint8_t(0xFF);
    if (p.faults.wrongCommand) answered = uint8_t(command ^ 0x80);
    Bytes a = answerFrame(p.address, answered, out);
    // Three bytes are fewer than a frame header, which has the check byte at index 3, so the host
    // gets an incomplete frame.
    if (p.faults.shortAnswer && a.size() > 3) a.resize(3);
    return a;
}

// The first field is a decimal address from 1 to 254. Later fields are key=value, with sums in hex
// and faults joined by '+'. The result is written to out only on success.
bool parseProgrammer(const std::string& text, SimProgrammer* out, std::string* error) {
    SimProgrammer p;
    std::stringstream in(text);
    std::string part;
    bool first = true;
    while (std::getline(in, part, ',')) {
        if (first) {
            first = false;
            uint32_t a;
            if (!parseNumber(part, &a, false) || a < 1 || a > 254) {
                *error = "bad bus address '" + part + "' (1..254)";
                return false;
            }
            p.address = uint8_t(a);
            continue;
        }
        // A field without '=' gets an empty value, so a bare "model" sets an empty model and a
        // bare "counter" fails as a bad setting.
        const size_t eq = part.find('=');
        const std::string key = part.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : part.substr(eq + 1);
        uint32_t n = 0;
        if (key == "model") {
            p.model = value;
        } else if (key == "file") {
            p.fileName = value;
        } else if (key == "counter" && parseNumber(value, &n, false) && n < 256) {
            p.counter = uint8_t(n);
        } else if (key == "sum" && parseNumber(value, &n, true)) {
            p.codeSum = n;
        } else if (key == "target-sum" && parseNumber(value, &n, true)) {
            p.targetSum = n;
        } else if (key == "end" && parseNumber(value, &n, false) && n < 256) {
            p.endStatus = uint8_t(n);
        } else if (key == "slow" && parseNumber(value, &n, false)) {
            p.faults.slowMs = n;
        } else if (key == "fault") {
            std::stringstream faults(value);
            std::string f;
            while (std::getline(faults, f, '+')) {
                if (f == "silent")
                    p.faults.silent = true;
                else if (f == "wrong-command")
                    p.faults.wrongCommand = true;
                else if (f == "short")
                    p.faults.shortAnswer = true;
                else if (f == "no-file-name")
                    p.faults.noFileName = true;
                else if (f == "silent-file-name")
                    p.faults.silentFileName = true;
                else {
                    *error = "unknown fault '" + f + "'";
                    return false;
                }
            }
        } else {
            *error = "bad setting '" + part + "'";
            return false;
        }
    }
    // first is still true only when getline read no field, which is the case for empty text.
    if (first) {
        *error = "empty programmer description";
        return false;
    }
    *out = p;
    return true;
}

}  // namespace bx::bussim
