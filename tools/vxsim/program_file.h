#pragma once

#include "tools/vxsim/module_state.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vx::sim {

// The module's program as a program file the editor opens: one CR LF line per row,
// "0x%04x 0x%04X 0x%08X 0x%08X 0x%08X 0x%08X 0x%08X" (line counter from 1, function index,
// five operand words). The module keeps no labels or comments, so none are written.
std::string FormatProgram(const std::vector<ProgramRow>& rows);

// Reads a program file; labels and comments are skipped. The rows must be numbered 1, 2, 3 ...
// without gaps, at most 1024, with function codes below 64. Empty error text on success.
std::string ParseProgram(const std::string& text, std::vector<ProgramRow>& rows);

std::string ReadProgramFile(const std::filesystem::path& file, std::vector<ProgramRow>& rows);

} // namespace vx::sim
