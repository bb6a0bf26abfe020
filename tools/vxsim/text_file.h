#pragma once

#include <filesystem>
#include <string>

namespace vx::sim {

bool ReadTextFile(const std::filesystem::path& file, std::string& text);

// Writes a temporary file next to the target and renames it over, so the old file stays
// whole until the new one is complete.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes);

} // namespace vx::sim
