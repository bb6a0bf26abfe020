#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// The modem start-up script: lines ending in CR LF, sent one by one from a byte offset on.
struct ScriptLine {
    size_t pos;       // byte offset of the line in the file
    std::string text; // without CR LF
};

// The largest script: offsets live in the 16-bit ScriptPos.
inline constexpr size_t kMaxScriptBytes = 0xFFFF;
// The largest command, carriage return included: it must fit one record of "Tx".
inline constexpr size_t kMaxCommandBytes = 4095;

// Every non-empty line that ends in CR LF, with its offset (a last line without CR LF is
// not a line).
std::vector<ScriptLine> ScriptLines(std::string_view file);

// A script that defines a packet-data context.
bool IsPacketScript(std::string_view file);

// The command for a script line: the line with a carriage return; in an "AT+CGDCONT" line the
// comma before the quoted placeholder APNNAME (or, without it, before an empty pair of double
// quotes) and everything after it become a comma and the quoted APN. Nothing when the
// command would not fit kMaxCommandBytes.
std::optional<std::string> ScriptCommand(std::string_view line, std::string_view apn);

// Time-out units of a script line: 20 for packet-data commands ("AT+CG"), else 5.
int ScriptUnits(std::string_view line);

} // namespace vx
