#pragma once

#include "common/vx0_export.h"

#include <filesystem>
#include <string>

namespace vx {

// The settings folder: VX_HOME, else $XDG_CONFIG_HOME/vx, else ~/.config/vx. Read from the
// environment on every call (tests switch it) and created when missing.
VX0_API std::filesystem::path VxHome();

// The same folder without touching the file system, for callers on a hot path.
VX0_API std::filesystem::path VxHomePath();

// The folder of the running executable, with a trailing '/'.
VX0_API std::string ProgramFolder();

} // namespace vx
