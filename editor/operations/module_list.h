#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// One module of the selection list.
struct ModuleEntry {
    std::string type;
    std::string name;
    std::string ip;
    std::string password;
    std::string key; // register key of the older tool's entry, empty for a file
};

// The list holds 254 modules; more are not shown.
inline constexpr size_t kModuleListMax = 254;

// The value of tag `key` in a description file: after "<KEY>" (or "<KEY " with attributes),
// from the next ">" up to the next "</". Nothing when the tag is missing.
std::optional<std::string> TagValue(std::string_view text, std::string_view key);
// The configuration password of a description: characters below "!" stripped at both
// ends, Base64 up to the first "=", empty when a character is outside the alphabet.
std::string DecodePassword(std::string_view text);
// A module description file's entry; nothing when it is not a program-capable module.
std::optional<ModuleEntry> ReadDescription(std::string_view text);
// %VAR% and $VAR (also ${VAR}) from the environment; unknown names stay as written.
std::string ExpandVariables(std::string_view text);

// Subfolders first (in the order the file system lists them), then the folder's *.VXc.
void ScanFolder(const std::filesystem::path& folder, std::vector<ModuleEntry>& out);
// The older tool's register (restricted by VX.ini in `programDir`), then the project
// folders of the settings, in the order and with the comparisons of the selection dialog.
std::vector<ModuleEntry> GatherModules(const std::filesystem::path& programDir);

} // namespace vx
