/*
 * Turns progsim's command line into a ProgsimOptions and expands it into one ProgrammerConfig per
 * simulated programmer. parseProgsimOptions walks the arguments once. Flags set a field, and
 * valued options consume the next argument through small parsers for decimal numbers, stage names,
 * dotted nibble versions and hex ids. The first bad or unknown argument stops parsing with a
 * message in *error. programmerConfigs then copies the shared base configuration, counts the
 * unique id up per programmer and removes the faults from every programmer except the --faulty
 * one, while progsimHelp holds the user-facing description of the options and of the simulated
 * protocol.
 */
#include "sim/progsim_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace bx::sim {

namespace {

// Accepts only a whole decimal number within [low, high]. Null or empty text, trailing characters,
// an out-of-range errno or a value outside the bounds all fail, leaving *value untouched: "12x"
// fails on *end, and "-1" with low 0 fails the range. strtoll skips leading whitespace and takes a
// sign, so " 5" and "+5" pass.
bool parseNumber(const char* text, long long low, long long high, long long* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtoll sets errno only on failure and never resets it, so it must be cleared before the
    // call for the check below to mean anything.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno || *end || v < low || v > high) return false;
    *value = v;
    return true;
}

// Maps a --no-reply word to its SilentAt stage by exact, case-sensitive comparison; an unknown
// word returns false and leaves *stage as it was.
bool parseStage(const std::string& text, SilentAt* stage) {
    static const struct {
        const char* name;
        SilentAt stage;
    } kStages[] = {{"all", SilentAt::All},       {"open", SilentAt::Opening},
                   {"size", SilentAt::Size},     {"piece", SilentAt::Piece},
                   {"close", SilentAt::Closing}, {"verdict", SilentAt::Verdict}};
    for (const auto& s : kStages)
        if (text == s.name) {
            *stage = s.stage;
            return true;
        }
    return false;
}

// Nibbles separated by dots: count of them given.
bool parseNibbles(const std::string& text, int count, uint32_t* value) {
    uint32_t v = 0;
    int seen = 0;
    size_t at = 0;
    // The condition uses <= so that text ending in a dot yields an empty last part, which
    // parseNumber rejects; after the final part, dot equals size and at becomes size + 1, ending
    // the loop.
    while (at <= text.size()) {
        size_t dot = text.find('.', at);
        if (dot == std::string::npos) dot = text.size();
        long long n = 0;
        if (!parseNumber(text.substr(at, dot - at).c_str(), 0, 15, &n)) return false;
        v = v << 4 | uint32_t(n);
        ++seen;
        at = dot + 1;
    }
    // The number of parts is checked only after all of them parsed, so "1.2.3" for a four-part
    // version fails here.
    if (seen != count) return false;
    *value = v;
    return true;
}

}  // namespace

bool parseVersion4(const std::string& text, uint32_t* value) {
    return parseNibbles(text, 4, value);
}

// Requires exactly 2 * kUniqueIdLength characters, all hex digits, then also checks that
// hexPairsToBytes reports every byte filled.
bool parseUniqueId(const std::string& text, UniqueId* id) {
    if (text.size() != 2 * kUniqueIdLength) return false;
    for (char c : text)
        if (hexDigitValue(c) < 0) return false;
    return hexPairsToBytes(id->data(), kUniqueIdLength, text) == kUniqueIdLength;
}

// Arguments are handled left to right, and a repeated option overwrites the earlier value. value
// is the following argument, which is consumed by the ++i at the bottom only for options that take
// one.
bool parseProgsimOptions(int argc, char** argv, ProgsimOptions& o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // value is null for the last argument; each valued branch treats null as a missing value.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // bad builds "ARG: bad WHAT 'VALUE'" when a next argument exists, otherwise "ARG: needs
        // WHAT", and returns false so a branch can return its result directly. "--count 0" gives
        // "--count: bad count (1-100) '0'".
        auto bad = [&](const char* what) {
            *error = arg + ": " +
                     (value ? std::string("bad ") + what + " '" + value + "'"
                            : std::string("needs ") + what);
            return false;
        };
        long long n = 0;
        uint32_t v = 0;
        // Flag options continue before the ++i at the bottom, so they never swallow the argument
        // after them.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg == "--verbose" || arg == "-v") {
            o.verbose = true;
            continue;
        }
        if (arg == "--refuse-open") {
            o.base.faults.refuseOpen = true;
            continue;
        }
        if (arg == "--no-update-entry") {
            o.base.faults.silentUpdateEntry = true;
            continue;
        }
        if (arg == "--wrong-identity") {
            o.base.faults.wrongIdentity = true;
            continue;
        }
        // known stays true only when a valued option matched; anything else, including a stray
        // positional word, is reported as unknown.
        bool known = true;
        if (arg == "--count") {
            if (!parseNumber(value, 1, 100, &n)) return bad("count (1-100)");
            o.count = int(n);
        } else if (arg == "--dir") {
            if (!value || !*value) return bad("directory");
            o.dir = value;
        } else if (arg == "--dump") {
            if (!value || !*value) return bad("directory");
            o.dumpDir = value;
        } else if (arg == "--id") {
            if (!value || !parseUniqueId(value, &o.base.uniqueId)) return bad("id (24 hex digits)");
            o.idGiven = true;
        } else if (arg == "--version") {
            if (!value || !parseVersion4(value, &v)) return bad("version (A.B.C.D, each 0-15)");
            o.base.firmwareVersion = v;
        } else if (arg == "--iap") {
            if (!value || !parseVersion4(value, &v)) return bad("version (A.B.C.D, each 0-15)");
            o.base.iapVersion = v;
        } else if (arg == "--hardware") {
            if (!value || !parseNibbles(value, 2, &v)) return bad("version (A.B, each 0-15)");
            o.base.hardwareVersion = v;
        } else if (arg == "--counters") {
            // Needs exactly four comma-separated numbers: a comma must follow each of the first
            // three and none may follow the fourth. "1,2,3" fails at k = 2, and "1,2,3,4,5" fails
            // at k = 3. Each number may use the full 32-bit range.
            long long c[4];
            std::string text = value ? value : "";
            size_t at = 0;
            for (int k = 0; k < 4; ++k) {
                size_t comma = text.find(',', at);
                if ((comma == std::string::npos) != (k == 3)) return bad("counters (T,C,S,CS)");
                if (comma == std::string::npos) comma = text.size();
                if (!parseNumber(text.substr(at, comma - at).c_str(), 0, 0xFFFFFFFFLL, &c[k]))
                    return bad("counters (T,C,S,CS)");
                at = comma + 1;
            }
            // The counters are assigned only after all four numbers parsed, so a bad list leaves
            // them unchanged.
            o.base.totalCount = uint32_t(c[0]);
            o.base.currentCount = uint32_t(c[1]);
            o.base.totalSuccess = uint32_t(c[2]);
            o.base.currentSuccess = uint32_t(c[3]);
        } else if (arg == "--limit") {
            // 0xFFFFFFFF is reserved for "none", which is why a numeric limit stops at 0xFFFFFFFE.
            if (value && std::strcmp(value, "none") == 0)
                o.base.limitCount = 0xFFFFFFFF;
            else if (parseNumber(value, 0, 0xFFFFFFFELL, &n))
                o.base.limitCount = uint32_t(n);
            else
                return bad("limit (a count or 'none')");
        } else if (arg == "--piece") {
            if (!parseNumber(value, 1, 65535, &n)) return bad("piece size (1-65535)");
            o.base.pieceSize = uint16_t(n);
        } else if (arg == "--info-form") {
            std::string f = value ? value : "";
            if (f == "split")
                o.base.infoForm = InfoForm::Split;
            else if (f == "whole")
                o.base.infoForm = InfoForm::Whole;
            else
                return bad("form (split or whole)");
        } else if (arg == "--update-entry") {
            std::string f = value ? value : "";
            if (f == "restart")
                o.base.updateEntry = UpdateEntry::Restart;
            else if (f == "direct")
                o.base.updateEntry = UpdateEntry::Direct;
            else
                return bad("answer (restart or direct)");
        } else if (arg == "--away") {
            // "never" maps to kAwayForever; a number is capped at one hour (3600000 ms).
            if (value && std::strcmp(value, "never") == 0)
                o.base.awayMs = kAwayForever;
            else if (!parseNumber(value, 0, 3600000, &n))
                return bad("time in ms or never");
            else
                o.base.awayMs = uint32_t(n);
        } else if (arg == "--new-version") {
            uint32_t version = 0;
            if (!value || !parseVersion4(value, &version)) return bad("version A.B.C.D");
            o.base.newFirmwareVersion = version;
        } else if (arg == "--faulty") {
            // Only the 0-99 range is checked here; whether that programmer exists is checked after
            // the loop, because --count may come later on the line.
            if (!parseNumber(value, 0, 99, &n)) return bad("index");
            o.faultyIndex = int(n);
        } else if (arg == "--no-reply") {
            if (!value || !parseStage(value, &o.base.faults.silentAt))
                return bad("stage (all, open, size, piece, close, verdict)");
        } else if (arg == "--resends") {
            if (!parseNumber(value, 0, 1000000, &n)) return bad("count");
            o.base.faults.resendsPerPiece = int(n);
        } else if (arg == "--disconnect-after") {
            if (!parseNumber(value, 0, 0xFFFFFFFFLL, &n)) return bad("byte count");
            o.base.faults.disconnectAfterBytes = n;
        } else if (arg == "--slow") {
            if (!parseNumber(value, 0, 600000, &n)) return bad("time in ms");
            o.base.faults.slowMs = uint32_t(n);
        } else if (arg == "--leave-after") {
            if (!parseNumber(value, 1, 86400000, &n)) return bad("time in ms");
            o.leaveAfterMs = uint32_t(n);
        } else if (arg == "--rejoin-id") {
            UniqueId id;
            if (!value || !parseUniqueId(value, &id)) return bad("id (24 hex digits)");
            o.base.rejoinId = id;
        } else {
            known = false;
        }
        if (!known) {
            *error = "unknown option '" + arg + "' (see progsim --help)";
            return false;
        }
        // Skips the value just consumed; only the valued options reach this line.
        ++i;
    }
    // Checked once the whole line is read, since --count and --faulty may appear in either order;
    // without --faulty the index is -1 and always passes.
    if (o.faultyIndex >= o.count) {
        *error = "--faulty " + std::to_string(o.faultyIndex) + ": there are only " +
                 std::to_string(o.count) + " programmers";
        return false;
    }
    return true;
}

std::vector<ProgrammerConfig> programmerConfigs(const ProgsimOptions& o) {
    std::vector<ProgrammerConfig> out;
    for (int i = 0; i < o.count; ++i) {
        ProgrammerConfig c = o.base;
        if (o.idGiven) {
            // Count up from --id, as one number.
            unsigned carry = unsigned(i);
            for (int b = kUniqueIdLength - 1; b >= 0 && carry; --b) {
                unsigned sum = c.uniqueId[size_t(b)] + (carry & 0xFF);
                c.uniqueId[size_t(b)] = uint8_t(sum);
                carry = (carry >> 8) + (sum >> 8);
            }
        }
        // With a --faulty index, every other programmer gets default Faults and no rejoin id, so
        // only the selected one misbehaves; with faultyIndex -1, all keep the base faults.
        if (o.faultyIndex >= 0 && o.faultyIndex != i) {
            c.faults = Faults{};
            c.rejoinId.reset();
        }
        out.push_back(c);
    }
    return out;
}

// The text returned for --help; main prints it unchanged to stdout.
std::string progsimHelp() {
    return R"(usage: progsim [OPTIONS]

Simulates programmers attached over USB, for Braxo, braxo-cli and the tests.
Each programmer is a socket in the device directory, which Parlink's path
family lists: prog-000, prog-001, ... (the first names nobody else uses).

A programmer is open to one program at a time: while Braxo holds it, another
program (braxo-cli) sees it as in use and leaves it out of its list.

What each programmer does:
  - identification: 12-byte unique id and firmware version (16 bytes);
  - information query {8,2,192}: code 192 with record bytes 0-11, then
    {8,2,191} an 80-byte frame with bytes 12-83 (--info-form split), or code 1
    with the whole 84-byte record (--info-form whole; in that form the
    record's bytes 4-5 carry the code, so the IAP version reads V0.0.0.1);
  - command 19: 190 and off the bus for --away ms, back in update mode where
    it answers 189 (--update-entry restart), or 189 at once (direct);
  - download (jobs 187, 188, 196): 253 to the opening command and to the
    4-byte big-endian size, the next piece size in the reply's offset 6;
    253 to each piece; 249 to the closing command, then the verdict:
      199  verified: a project (196) opens under the link keys of the
           programmer's identity and its payload matches its sum, and its
           sections and image directory agree with its length; a firmware
           package (187, 188) opens under the same keys and matches its sum;
      198  not sealed for this programmer, or changed on the way;
      197  a project that opens but whose layout is inconsistent.
    An accepted project becomes the current configuration: its counts start
    again and the information record shows its limit. An accepted firmware
    makes the programmer restart (off the bus and back), with the firmware
    version of --new-version when given.
A transfer that sees no message for 5 s is abandoned, as the host has then
given up. Control requests (identification) are always answered at once.

Options:
  --count N             programmers to serve (default 1)
  --dir DIR             device directory (default: $PARLINK_DEVICE_DIR, else
                        $XDG_RUNTIME_DIR/parlink, else /tmp/parlink-<uid>)
  --id HEX              unique id of the first programmer, 24 hex digits; the
                        others count up (default 53494D00000000000000000N, N =
                        socket number + 1)
  --version A.B.C.D     firmware version (default 2.1.0.1)
  --iap A.B.C.D         boot loader version (default 1.0.0.0)
  --hardware A.B        hardware version (default 2.1)
  --counters T,C,S,CS   total, current-configuration, total-success and
                        current-success programming counts (default 0,0,0,0)
  --limit N|none        limit count of the current configuration (default none)
  --piece N             next piece size announced in offset 6 (default 2048)
  --info-form split|whole
  --update-entry restart|direct
  --away MS|never       time off the bus when restarting or leaving (default
                        1000); never: it does not come back
  --new-version A.B.C.D firmware version after an accepted firmware package
                        (default: the version it had)
  --dump DIR            write every accepted project into DIR, replacing the
                        previous one (of any programmer), and into DIR/<id>/
                        (the programmer's last), before the verdict is sent:
                        project.bin (the project opened: header deciphered,
                        payload restored) and project.txt (the programmer's
                        id, options, chip section, image directory, size and
                        checksum, limit, files); and every accepted firmware
                        package into DIR: firmware.bin (the package opened:
                        header deciphered, image restored) and firmware.txt
                        (image length, sum, first bytes)
  --verbose, -v         one line on stderr per event and message
  --help, -h            this text

Faults (for every programmer, or only for --faulty INDEX):
  --faulty INDEX        apply the faults below to this programmer only
  --no-reply STAGE      stop answering data from STAGE on: all, open (the
                        opening command), size, piece (the first piece),
                        close (the closing 249), verdict (no 199 after 249)
  --resends N           answer 250 (send again) N times to every piece
  --disconnect-after K  end the connection once K data bytes arrived
  --slow MS             wait MS before every data reply
  --leave-after MS      leave the bus MS after start, come back after --away
  --rejoin-id HEX       come back with this unique id instead of the old one
  --refuse-open         close every connection at once (cannot be opened)
  --no-update-entry     no answer to command 19 (firmware update entry)
  --wrong-identity      check received data under another identity than the
                        one reported, so every project and firmware gets 198

Signals: SIGUSR1 makes the (faulty) programmers leave the bus for --away ms;
SIGINT and SIGTERM remove the sockets and end the program.
)";
}

}  // namespace bx::sim
