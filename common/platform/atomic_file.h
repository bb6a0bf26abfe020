#pragma once

#include "common/vx0_export.h"

#include <filesystem>
#include <string_view>

namespace vx {

// Replaces the file at `path` with `bytes` so that the old file survives any failure:
// the bytes go to a new file in the same folder, which is flushed and then renamed over
// the old one. An existing file keeps its permissions; a symbolic link keeps pointing at
// the replaced file. Returns false (and leaves the old file untouched) when anything fails.
VX0_API bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace vx
