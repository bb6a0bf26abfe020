#pragma once

#include <string>

namespace vx::sim {

// Sends one command line to a running vxsim's control socket and prints the answer.
// Exit code: 0 for "ok ...", 1 for "error ...", 2 when the socket cannot be used.
int SendControl(const std::string& socketPath, const std::string& command);

} // namespace vx::sim
