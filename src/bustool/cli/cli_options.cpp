/*
 * Parses nelvo-cli's arguments into CliOptions in two passes. The first pass takes options and
 * their values anywhere on the line and collects every other word. The second pass reads the
 * command and its operands from those words, then checks that the options fit the command. Any
 * failure writes one message to *error and leaves *out untouched, because the result is built in a
 * local copy and stored only at the end.
 */
#include "cli_options.h"

#include <cstdlib>

#include "bustool/bus_frame.h"

namespace bx::bus::cli {

const char kCliUsage[] =
    "usage: nelvo-cli [-p PORT] [-a ADDR] [--show-frames] COMMAND\n"
    "  ports                     list the serial ports\n"
    "  status                    read the programmer's last status\n"
    "  program [--broadcast] [--follow]\n"
    "                            start programming (--broadcast: every programmer,\n"
    "                            no answer; --follow: poll until it ends)\n"
    "  config                    read the configured model and code file name\n"
    "  sum                       read the programmer's code checksum\n"
    "  target-sum                read the target chip's flash checksum\n"
    "  set-address N             give the programmer on the bus the address N (1..254)\n"
    "  id update HEX             update the custom ID value (1..12 bytes)\n"
    "  id set HEX --at ADDR      set the custom ID value at ADDR (hexadecimal)\n"
    "  id clear                  clear the custom ID\n"
    "PORT is a device path (/dev/ttyUSB0, a pseudo-terminal, a link); ADDR is the\n"
    "programmer's bus address (1..254, default 1).\n"
    "Exit status: 0 positive answer (program --follow: ended with PROGRAM_OK or\n"
    "PRGRAM_OPTOK), 1 failure, 2 bad usage or refused input.\n";

namespace {

// Accepts one to three decimal digits in 1..254. The length limit keeps atoi within range, and the
// digit test rejects the signs and blanks atoi would take; e.g. "0" and "255" fail, while "007"
// gives 7.
bool busAddress(const std::string& text, int* out) {
    if (text.empty() || text.size() > 3) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int v = std::atoi(text.c_str());
    if (v < 1 || v > 254) return false;
    *out = v;
    return true;
}

}  // namespace

bool parseCliOptions(const std::vector<std::string>& args, CliOptions* out, std::string* error) {
    CliOptions o;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but ends the line has none, so it falls through to the
        // unknown-option branch.
        const bool hasValue = i + 1 < args.size();
        if ((a == "-p" || a == "--port") && hasValue) {
            o.port = args[++i];
        } else if ((a == "-a" || a == "--address") && hasValue) {
            // i has already moved on to the value, so the message quotes the bad address.
            if (!busAddress(args[++i], &o.address)) {
                *error = "bad bus address '" + args[i] + "' (1..254)";
                return false;
            }
        } else if (a == "--show-frames") {
            o.showFrames = true;
        } else if (a == "--broadcast") {
            o.broadcast = true;
        } else if (a == "--follow") {
            o.follow = true;
        } else if (a == "--at" && hasValue) {
            o.at = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            *error = "unknown option '" + a + "'";
            return false;
        } else {
            words.push_back(a);
        }
    }
    if (words.empty()) {
        *error = "no command";
        return false;
    }
    const std::string& c = words[0];
    // want is how many words the command takes, so extra words can be refused once the command is
    // known.
    size_t want = 1;
    if (c == "ports")
        o.command = Command::Ports;
    else if (c == "status")
        o.command = Command::Status;
    else if (c == "program")
        o.command = Command::Program;
    else if (c == "config")
        o.command = Command::Config;
    else if (c == "sum")
        o.command = Command::Sum;
    else if (c == "target-sum")
        o.command = Command::TargetSum;
    else if (c == "set-address") {
        o.command = Command::SetAddress;
        want = 2;
        if (words.size() < 2 || !busAddress(words[1], &o.newAddress)) {
            *error = "set-address needs the new address (1..254)";
            return false;
        }
    } else if (c == "id") {
        // A missing subcommand reads as empty and is refused below.
        const std::string sub = words.size() > 1 ? words[1] : "";
        if (sub == "update" || sub == "set") {
            o.command = sub == "update" ? Command::IdUpdate : Command::IdSet;
            want = 3;
            if (words.size() < 3) {
                *error = "id " + sub + " needs the value in hexadecimal";
                return false;
            }
            o.hex = words[2];
            // Only the length is checked here, not whether the characters are hexadecimal or their
            // count is even.
            if (o.hex.size() > 2 * kMaxIdBytes) {
                *error = "an ID value has at most 12 bytes (24 hexadecimal digits)";
                return false;
            }
            // --at may stand before or after the words, because every option was read in the first
            // pass.
            if (sub == "set" && o.at.empty()) {
                *error = "id set needs --at ADDR";
                return false;
            }
            // This runs for update too; a short --at with update passes here but is refused by the
            // --at check below.
            if (o.at.size() > 8) {
                *error = "--at takes at most 8 hexadecimal digits";
                return false;
            }
        } else if (sub == "clear") {
            o.command = Command::IdClear;
            want = 2;
        } else {
            *error = "id needs update, set or clear";
            return false;
        }
    } else {
        *error = "unknown command '" + c + "'";
        return false;
    }
    // E.g. "status extra" has want 1 and two words, so it fails quoting "extra".
    if (words.size() > want) {
        *error = "unexpected '" + words[want] + "'";
        return false;
    }
    // Checked after the command is known, because the flags may come before it.
    if ((o.broadcast || o.follow) && o.command != Command::Program) {
        *error = "--broadcast and --follow go with program";
        return false;
    }
    // A broadcast start gets no answer, so there would be nothing to follow.
    if (o.broadcast && o.follow) {
        *error = "--follow needs an answer, and a broadcast start gets none";
        return false;
    }
    if (!o.at.empty() && o.command != Command::IdSet) {
        *error = "--at goes with id set";
        return false;
    }
    *out = o;
    return true;
}

}  // namespace bx::bus::cli
