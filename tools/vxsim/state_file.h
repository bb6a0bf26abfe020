#pragma once

#include "tools/vxsim/module_state.h"

#include <filesystem>
#include <string>

namespace vx::sim {

// A module's state file: "key=value" lines (blank lines and lines starting with # are skipped)
// with the keys password, config_id, serial, date, running, read_lock, outputs, registers,
// s_flags, m_flags and program. The program lives in its own program file, named by `program`
// relative to the state file's folder (default: the state file's name with .VXp).
class StateFile {
public:
    explicit StateFile(std::filesystem::path file);

    const std::filesystem::path& path() const { return file_; }
    std::filesystem::path programPath() const;

    // A missing state file leaves the settings as they are (the program comes from an existing
    // program file of the default name). Empty text on success, else the error.
    std::string Load(ModuleState& state);
    // Writes the program file, then the state file, each replaced whole.
    std::string Save(const ModuleState& state) const;

private:
    std::filesystem::path file_;
    std::string programName_;
};

// Sets one value by its state-file key; empty text on success, else the error.
std::string ApplySetting(ModuleState& state, const std::string& key, const std::string& value);

// The state as "key=value" lines, without the program.
std::string FormatSettings(const ModuleState& state);

// One memory space as blank-separated 4-digit hexadecimal words.
std::string FormatSpace(const std::vector<uint16_t>& words);

} // namespace vx::sim
