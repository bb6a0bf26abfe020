/*
 * Turns the serving command line into an Options value and holds the help text. ParseOptions walks
 * the arguments once. The three switches without a value are matched first, then every other
 * argument beginning with "--" takes the following argument as its value before its name is looked
 * up. The address and port texts go through ParseAddress and ParsePort. Fault options, --password
 * and --set are kept as name/value pairs, in command-line order, for the simulator to apply later.
 * The first error ends parsing and is returned as text.
 */
#include "tools/vxsim/options.h"

#include <arpa/inet.h>

#include <charconv>

namespace vx::sim {

bool ParseAddress(const std::string& text, uint32_t& address) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

namespace {

// from_chars into a uint16_t refuses values above 65535 and stops at the first non-digit. So
// "7110" passes while "70000", "71x" and "" fail; the end check rejects trailing characters.
bool ParsePort(const std::string& text, uint16_t& port) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The fault option names, without their leading dashes, whose value is passed on as given.
// "duplicate" is listed too, but "--duplicate" is matched earlier as a switch and never reaches
// this check.
bool IsFault(const std::string& name) {
    return name == "silence-after" || name == "drop-every" || name == "duplicate" ||
           name == "reorder" || name == "delay" || name == "corrupt-crc-every" || name == "baud" ||
           name == "error";
}

} // namespace

// Options not named keep their defaults from Options. Settings and faults accumulate in
// command-line order, so a later --set of the same key is applied after an earlier one.
std::string ParseOptions(const std::vector<std::string>& args, Options& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as this option's value by advancing i, so the loop then skips
        // it; at the last argument nothing is taken.
        const auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--no-pty") {
            options.pty = false;
        } else if (arg == "--no-udp") {
            options.udp = false;
        } else if (arg == "--duplicate") {
            options.faults.emplace_back("duplicate", "on");
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2 && !value(v)) {
            return arg + " needs a value";
        } else if (arg == "--link") {
            options.link = v;
        } else if (arg == "--udp") {
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos ||
                !ParseAddress(v.substr(0, colon), options.udpAddress) ||
                !ParsePort(v.substr(colon + 1), options.udpPort)) {
                return "--udp expects ADDRESS:PORT, for example 127.0.0.1:7110";
            }
        } else if (arg == "--ip") {
            if (!ParseAddress(v, options.moduleAddress)) {
                return "--ip expects an IPv4 address";
            }
        } else if (arg == "--module") {
            ExtraModule extra;
            const size_t equals = v.find('=');
            // Address 0 is the catch-all in ModuleFor, so an extra module may not take it; only
            // the first module, through --ip, can have it.
            if (!ParseAddress(v.substr(0, equals), extra.address) || extra.address == 0) {
                return "--module expects IPV4[=STATEFILE]";
            }
            if (equals != std::string::npos) {
                extra.stateFile = v.substr(equals + 1);
            }
            options.extraModules.push_back(extra);
        } else if (arg == "--state") {
            options.stateFile = v;
        } else if (arg == "--program") {
            options.programFile = v;
        } else if (arg == "--password") {
            // The text is not checked here; it joins the same ordered settings list as --set.
            options.settings.emplace_back("password", v);
        } else if (arg == "--set") {
            // Only the first "=" splits, so a value that itself contains "=" stays whole.
            const size_t equals = v.find('=');
            if (equals == std::string::npos) {
                return "--set expects KEY=VALUE";
            }
            options.settings.emplace_back(v.substr(0, equals), v.substr(equals + 1));
        } else if (arg == "--control") {
            options.control = v;
        } else if (arg == "--transcript") {
            options.transcript = v;
        } else if (arg.rfind("--", 0) == 0 && IsFault(arg.substr(2))) {
            options.faults.emplace_back(arg.substr(2), v);
        } else {
            return "unknown argument " + arg;
        }
    }
    // At least one side must be served; a control socket alone does not count.
    if (!options.pty && !options.udp) {
        return "nothing to serve: both --no-pty and --no-udp";
    }
    return {};
}

// The help text also describes the "ctl" form and --help, which this parser does not take; passed
// here they end up as unknown arguments or as missing values.
const char* UsageText() {
    return R"(vxsim - a virtual VX telemetry module for tests and for work without hardware

Usage:
  vxsim [OPTIONS]                serve RS frames on a pseudo-terminal and UDP frames on UDP
  vxsim ctl SOCKET COMMAND...    send one control command, print the answer
                                 (exit 0 on "ok", 1 on "error", 2 when unreachable)
  vxsim --help

Serving (both at once unless switched off):
  --link PATH          make PATH a symbolic link to the pseudo-terminal (replaced if a link)
  --no-pty             no serial side
  --udp ADDR:PORT      UDP socket (default 0.0.0.0:7110; port 0 picks a free one)
  --no-udp             no UDP side
  --ip ADDR            UDP address of the first module (default 0.0.0.0: answers every
                       destination no other module claims); the first module also serves
                       the serial line
  --module IP[=FILE]   one more module on UDP at IP, with its own state file (repeatable)

First module:
  --state FILE         load the module from FILE (if it exists) and keep FILE up to date
                       after every change; the program goes to the program file named
                       by its key program= (default FILE's name with .VXp), which the
                       editor opens
  --program FILE       load this program file (overrides the state file's program)
  --password TEXT      configuration password (at most 32 one-byte characters)
  --set KEY=VALUE      any state key: password, config_id (2 hex digits), serial (8 hex
                       digits), date (YYYY-MM-DD HH:MM:SS), running (0/1), read_lock
                       (0/1), outputs, registers, s_flags, m_flags (hex words)

Faults (0 or off switches one off; the same names work on the control socket):
  --silence-after N    give N replies, then nothing more
  --drop-every N       leave out every Nth reply
  --duplicate          send every reply twice
  --reorder MS         UDP: hold each reply until the next one has gone (or MS ms passed)
  --delay MS           send each reply MS ms late
  --corrupt-crc-every N  every Nth reply with a wrong CRC (RS frame CRC, UDP header CRC)
  --baud B             serial replies take their wire time at B baud (10 bits a byte)
  --error REQ=CODE     answer requests starting with the hex bytes REQ with the error
                       reply (function|0x80, CODE), e.g. --error 710005=15 (repeatable)

Output:
  --control PATH       listen for control commands on this Unix socket
  --transcript FILE    one line per frame, "-" for standard output:
                       <seconds> <rs|udp> <module address> <rx|tx|drop|bad> <hex> [# note]
                       rx: request payload taken; tx: reply payload sent (serial: handed
                       to the line); drop: reply held back by a fault; bad: frame refused
                       (raw bytes); notes: crc-corrupted, duplicate, reordered, injected,
                       silence, drop, crc, malformed, short, length, no module, own
                       reply, line closed (a serial reply while no client has the line
                       open is lost, as on a loose cable); "mark TEXT" writes
                       "<seconds> - - note # TEXT"
  Standard output gets "pty PATH", "udp ADDR:PORT", "control PATH", then "ready".

Control commands (one line each, answer "ok ..." or "error ..."; prefix @IP for
another module than the first):
  ping | quit | faults | clear-faults | mark TEXT (a note line in the transcript)
  silence-after N | drop-every N | duplicate on|off | reorder MS | delay MS
  corrupt-crc-every N | baud B | error REQ=CODE | error REQ=off
  show                 address, config_id, serial, date, running, read_lock, rows, access,
                       password
  row N                program row N (from 0): function index and five words in hex
  spaces               outputs=.. registers=.. s_flags=.. m_flags=.. (hex words, commas)
  set KEY=VALUE        change the module as with --set
  load-program FILE    replace the module's program
  save                 write the state file now

Replies: 01 27 to the link start (RS flag 0 only), 71 00 80 to break (ends the access),
71 01 0E + run flag + row count, 71 01 00 + serial + 00, 71 01 02 00 00 + id + 00,
71 01 03 + date; password-bearing requests answer with their 3-byte prefix. Rows need the
access (71 00 05): a read gets the 25-byte record (function FFFF for an empty row); a write
gets 73 + row number; rows come in order and a row sent again replaces itself; the end
record (function FFFF, row number = rows written, first word FFFFFFFF = read lock) is
acknowledged like a row; 71 00 06 makes the written program the module's program.
Error replies (function|0x80, code): 01 unknown function or link start in the wrong frame,
03 run flag not 0/1, 10 bad length, 11 unknown subfunction, 15 wrong password, 22 program
not complete (end record count, confirmation before the end record), 60 no access,
61 row number 1024 or more or out of order, 62 function index 64 or more, 63 read-locked.

Exit status: 0 after a clean stop (SIGINT, SIGTERM or quit), 1 when a state file or the
transcript could not be written, 2 on a bad command line or when serving cannot start.
)";
}

} // namespace vx::sim
