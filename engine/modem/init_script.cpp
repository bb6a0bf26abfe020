/*
 * Splits the start-up script into lines and turns each line into a modem command, putting the APN
 * into context definitions.
 */
#include "engine/modem/init_script.h"

namespace vx {

std::vector<ScriptLine> ScriptLines(std::string_view file) {
    std::vector<ScriptLine> lines;
    size_t pos = 0;
    while (pos < file.size()) {
        // Text after the last CR LF is dropped, and empty lines are skipped but still advance the
        // offset: "AT\r\n\r\nATE0\r\n" yields offsets 0 and 6.
        const size_t end = file.find("\r\n", pos);
        if (end == std::string_view::npos) {
            break;
        }
        if (end > pos) {
            lines.push_back({pos, std::string(file.substr(pos, end - pos))});
        }
        pos = end + 2;
    }
    return lines;
}

bool IsPacketScript(std::string_view file) {
    return file.find("AT+CGDCONT") != std::string_view::npos;
}

std::optional<std::string> ScriptCommand(std::string_view line, std::string_view apn) {
    std::string command(line);
    if (line.find("AT+CGDCONT") != std::string_view::npos) {
        size_t at = line.find(",\"APNNAME\"");
        if (at == std::string_view::npos) {
            at = line.find(",\"\"");
        }
        if (at != std::string_view::npos) {
            // Cutting at the comma drops everything after the placeholder, so
            // 'AT+CGDCONT=1,"IP","APNNAME"' becomes 'AT+CGDCONT=1,"IP","<apn>"'.
            command.resize(at);
            command += ",\"";
            command += apn;
            command += '"';
        }
    }
    command += '\r';
    // The size checked includes the appended carriage return.
    if (command.size() > kMaxCommandBytes) {
        return std::nullopt;
    }
    return command;
}

int ScriptUnits(std::string_view line) {
    return line.find("AT+CG") != std::string_view::npos ? 20 : 5;
}

} // namespace vx
