#pragma once

#include "tools/vxsim/sim_context.h"

#include <string>

namespace vx::sim {

// One control command line in, one answer line out ("ok ..." or "error ...").
// The commands are listed in the help text (UsageText).
std::string ExecuteControl(SimContext& context, const std::string& line);

} // namespace vx::sim
