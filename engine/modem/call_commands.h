#pragma once

#include <string>
#include <string_view>

namespace vx {

// The number in a fixed 16-byte field of the channel record (not always zero-terminated),
// trailing spaces removed.
std::string NumberField(const char (&field)[16]);

// "ATD<number>;\r" for a voice call, "ATD<number>\r" for a data call.
std::string DialCommand(std::string_view number, bool voice);

// Only an international number ("+...") whose command is longer than 15 characters is dialled.
bool MayDial(std::string_view number, std::string_view command);

// The packet-data dial from the CommandATD setting: "ATD" put in front unless it starts with
// it (any case), a carriage return appended. Empty for an empty setting.
std::string PacketDialCommand(std::string_view commandAtd);

// The progress texts shown in turn while a command waits.
inline constexpr const char* kAnimation[8] = {".   ", " .  ", "  . ", "   .",
                                              ".   ", "  . ", " .  ", ".   "};

// "<status>  <animation>" cut to 31 characters.
std::string AnimatedStatus(std::string_view status, int step);

} // namespace vx
