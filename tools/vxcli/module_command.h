#pragma once

#include "tools/vxcli/cli_commands.h"

#include <string>
#include <vector>

namespace vx::cli {

// Exit codes of the module commands besides kExitOk, kExitInvalid and kExitError.
inline constexpr int kExitModule = 3;       // the module refused or answered wrongly
inline constexpr int kExitTimeout = 4;      // no answer in time, or the connection was lost
inline constexpr int kExitNotConnected = 5; // the channel could not be opened

// vxcli module status|read OUT|write IN [--lock]|run|stop|clear MASK, with the options
// --rs DEVICE, --udp ADDRESS, --password TEXT and --trace among `words` (words[0] is
// "module"). Runs the editor's own sequences on the engine loaded in this process.
int Module(const CliContext& context, const std::vector<std::string>& words);

} // namespace vx::cli
