/*
 * Builds the modem dial commands and the animated status line from channel settings and record
 * fields.
 */
#include "engine/modem/call_commands.h"

#include "common/platform/utf8.h"

#include <cctype>
#include <cstring>

namespace vx {

std::string NumberField(const char (&field)[16]) {
    // strnlen stops at 16 bytes, so a field filled to all 16 bytes without a terminator yields 16
    // characters.
    std::string number(field, strnlen(field, sizeof field));
    while (!number.empty() && number.back() == ' ') {
        number.pop_back();
    }
    return number;
}

std::string DialCommand(std::string_view number, bool voice) {
    std::string command = "ATD";
    command += number;
    command += voice ? ";\r" : "\r";
    return command;
}

bool MayDial(std::string_view number, std::string_view command) {
    return !number.empty() && number[0] == '+' && command.size() > 15;
}

std::string PacketDialCommand(std::string_view commandAtd) {
    if (commandAtd.empty()) {
        return {};
    }
    std::string command;
    // The prefix check ignores case, so "atd*99#" is kept as it stands while "*99#" becomes
    // "ATD*99#\r".
    const bool hasAtd = commandAtd.size() >= 3 &&
                        std::toupper(static_cast<unsigned char>(commandAtd[0])) == 'A' &&
                        std::toupper(static_cast<unsigned char>(commandAtd[1])) == 'T' &&
                        std::toupper(static_cast<unsigned char>(commandAtd[2])) == 'D';
    if (!hasAtd) {
        command = "ATD";
    }
    command += commandAtd;
    command += '\r';
    return command;
}

std::string AnimatedStatus(std::string_view status, int step) {
    std::string text(status);
    text += "  ";
    // step & 7 wraps any step into the eight animation frames, and Utf8Cut keeps the result within
    // 31 characters.
    text += kAnimation[step & 7];
    return Utf8Cut(text, 31);
}

} // namespace vx
