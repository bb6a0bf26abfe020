/*
 * Turns the simulator's command line into an Options value and holds the --help text. ParseOptions
 * walks argv as pairs of name and value, with --help and -h the only names that take none. The
 * text options are stored as given, --mute and --fail go through ParseRule, and --at splits at its
 * first colon; every other option needs a non-negative integer. A scalar option given twice keeps
 * the last value, while --mute, --fail and --at append. Parsing stops at the first error and
 * prints its message on standard error.
 */
#include "options.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace modemsim {

namespace {

// Printed unchanged by --help on standard output. The defaults it lists are the ones the Options
// initialisers set, so the two must change together.
const char kUsage[] =
    R"(usage: modemsim [options]
A scripted GSM modem on a pseudo-terminal. Prints the slave device path as the first
line of its standard output (and makes --link point at it), then answers AT commands
on it until SIGTERM, SIGINT or the control action "quit".

Line and files:
  --link PATH           make PATH a symbolic link to the slave device (removed at exit)
  --transcript FILE     session transcript, one line per event:
                        "<s.ms> < CMD" received, "> TEXT" answered, "! TEXT" unsolicited,
                        "# NOTE" data phase, escape, drops
  --control FIFO        create FIFO and read actions from it, one per line
  --at MS:ACTION        run ACTION MS milliseconds after start (repeatable)

Modem state:
  --sim ready|pin|puk   SIM state (default ready)
  --pin CODE            the SIM's PIN (default 1234); three wrong PINs lock the SIM (puk)
  --signal N            +CSQ signal value, 0..31 or 99 (default 20)
  --creg STAT           GSM registration status reported by +CREG (default 1)
  --attach 0|1          whether AT+CGATT=1 attaches to the packet network (default 1)
  --cgatt 0|1           packet network attach state at start (default 0)

Calls and data:
  --dial-result TEXT    answer to a data call ATD<number> (default "CONNECT 9600");
                        OK, BUSY, NO CARRIER, NO ANSWER, NO DIALTONE, ERROR also work
  --voice-result TEXT   answer to a voice call ATD<number>; (default OK)
  --dial-delay MS       time before a dial result (default 0)
  --packet-dial CMD     another command that opens packet data, e.g. ATD*99#
                        (ATD*99***1# always does)
  --packet-fail N       the first N packet-data dials answer NO CARRIER (default 0)
  --data-cmd CMD        data phase program: after CONNECT (data call, packet data or an
                        answered data call) "/bin/sh -c CMD" is started; the bytes the
                        terminal sends go to its standard input and what it writes to its
                        standard output goes to the terminal. Its end drops the call
                        (NO CARRIER). Environment: MODEMSIM_DIALLED = the dialled number,
                        "*99***1#" style for packet data, or "RING" for an answered call.
                        Without --data-cmd the data phase discards what it receives.
  --guard MS            escape guard time around "+++" (default 1000)

Faults:
  --delay MS            time before every answer (default 0)
  --mute PATTERN[:N]    no answer to commands containing PATTERN (N times; default always)
  --fail PATTERN[:N]    ERROR to commands containing PATTERN (N times; default always)
  --garbage-every N     send garbage bytes before every Nth answer
  --drop-every N        drop every Nth answer line

Actions (--control and --at):
  ring [NUMBER] [voice|data]  RING, and +CLIP: "NUMBER",145 when a number is given
  send TEXT                   TEXT as an unsolicited line
  creg STAT | cgatt 0|1 | signal N | sim ready|pin|puk | pin CODE
  dial-result TEXT | voice-result TEXT | packet-fail N
  mute PATTERN[:N] | fail PATTERN[:N] | unmute | unfail
  nocarrier                   drop the call (NO CARRIER)
  drop                        drop the next answer line
  garbage                     send garbage bytes now
  quit                        leave (exit code 0)

Exit code: 0 after SIGTERM, SIGINT or quit; 1 when the terminal or a file failed;
2 on a usage error.
)";

// True only when the whole text is a decimal integer that fits long long. from_chars accepts a
// leading minus but no plus sign or blanks, so "-5" gives -5 while "+5", " 5", "12x" and "" all
// fail. An out-of-range value sets ec, and ptr == end rejects trailing characters.
bool ToNumber(const char* text, long long& value) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && end != text;
}

} // namespace

Rule ParseRule(const std::string& text) {
    Rule rule;
    rule.pattern = text;
    // rfind takes the last colon, so "A:B:3" gives pattern "A:B" applied 3 times. When the text
    // after the colon is not a whole number, as in "ATD:X", the colon stays in the pattern and
    // times stays -1, which means always.
    const auto colon = text.rfind(':');
    long long times = 0;
    if (colon != std::string::npos && ToNumber(text.c_str() + colon + 1, times)) {
        rule.pattern = text.substr(0, colon);
        rule.times = static_cast<int>(times);
    }
    // Only the pattern is upper-cased, after the split. Each byte goes through unsigned char
    // because toupper is undefined for negative values other than EOF.
    for (char& c : rule.pattern) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return rule;
}

int ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // --help takes effect only when the loop reaches it: an error in an earlier option returns
        // 2 first, and options after it are never read.
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // A name in last place has no value and is a usage error, whatever the name, including an
        // unknown one.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "modemsim: %s needs a value (see --help)\n", name.c_str());
            return 2;
        }
        const char* value = argv[++i];
        long long number = 0;
        // Computed for every value but enforced only for the options after the --at branch; the
        // text options above accept any text, numbers included.
        const bool numeric = ToNumber(value, number);
        auto need = [&](bool ok) {
            if (!ok) {
                std::fprintf(stderr, "modemsim: bad value for %s: %s\n", name.c_str(), value);
            }
            return ok;
        };
        if (name == "--link") {
            o.link = value;
        } else if (name == "--transcript") {
            o.transcript = value;
        } else if (name == "--control") {
            o.control = value;
        } else if (name == "--data-cmd") {
            o.dataCommand = value;
        } else if (name == "--pin") {
            o.pin = value;
        } else if (name == "--dial-result") {
            o.dialResult = value;
        } else if (name == "--voice-result") {
            o.voiceResult = value;
        } else if (name == "--packet-dial") {
            o.packetDial = value;
        } else if (name == "--mute") {
            o.mute.push_back(ParseRule(value));
        } else if (name == "--fail") {
            o.fail.push_back(ParseRule(value));
        } else if (name == "--sim") {
            // Case does not matter: "pin" is stored as "PIN". Any value other than the three
            // states is refused.
            std::string sim = value;
            for (char& c : sim) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            if (!need(sim == "READY" || sim == "PIN" || sim == "PUK")) {
                return 2;
            }
            o.sim = sim;
        } else if (name == "--at") {
            // The split is at the first colon, so the action may itself hold colons: "500:mute
            // AT+CSQ:2" runs "mute AT+CSQ:2" at 500 ms. A value with no colon, or with a
            // non-number before it such as "x:quit", is a usage error.
            const char* colon = std::strchr(value, ':');
            long long at = 0;
            if (!need(colon != nullptr && ToNumber(std::string(value, colon).c_str(), at))) {
                return 2;
            }
            o.schedule.push_back({at, colon + 1});
        } else if (!need(numeric && number >= 0)) {
            return 2;
        } else if (name == "--signal") {
            o.signal = static_cast<int>(number);
        } else if (name == "--creg") {
            o.creg = static_cast<int>(number);
        } else if (name == "--attach") {
            // Any non-zero number counts as on, so --attach 5 allows attaching.
            o.attachAllowed = number != 0;
        } else if (name == "--cgatt") {
            o.attached = number != 0;
        } else if (name == "--dial-delay") {
            o.dialDelay = number;
        } else if (name == "--packet-fail") {
            o.packetFail = static_cast<int>(number);
        } else if (name == "--delay") {
            o.delay = number;
        } else if (name == "--guard") {
            o.guard = number;
        } else if (name == "--garbage-every") {
            o.garbageEvery = static_cast<int>(number);
        } else if (name == "--drop-every") {
            o.dropEvery = static_cast<int>(number);
        } else {
            std::fprintf(stderr, "modemsim: unknown option %s (see --help)\n", name.c_str());
            return 2;
        }
    }
    // Reached only when every pair parsed, so the caller goes on with the filled Options.
    return -1;
}

} // namespace modemsim
