#pragma once

#include "common/vx0_export.h"

namespace vx {

// Makes the services' failure messages appear as message boxes with their caption, text
// and icon. Calls from other threads wait until the box on the GUI thread is closed.
VX0_API void InstallGuiNotifier();

} // namespace vx
