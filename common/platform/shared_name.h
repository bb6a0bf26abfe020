#pragma once

#include "common/vx0_export.h"

#include <string>

namespace vx {

// Name of a shared object of this user and settings folder:
// "/vx.<uid>.<8 hex digits of a hash of VX_HOME>.<suffix>". Processes with different VX_HOME
// never meet.
VX0_API std::string SharedName(const std::string& suffix);

} // namespace vx
