/*
 * Builds the module selection list from two sources: the older tool's register entries, then
 * module description files found in the project folders named in the user's settings. Register
 * entries are filtered by the program restriction in VX.ini; description files are parsed with a
 * plain tag search, keeping only modules marked as program-capable, with the configuration
 * password decoded from Base64. Folder paths come from the settings with environment variables
 * expanded and backslashes turned into slashes, and each folder is scanned recursively. The
 * gathered list is cut to kModuleListMax entries, so later sources lose first.
 */
#include "editor/operations/module_list.h"

#include "common/platform/ini_file.h"
#include "common/platform/registry_store.h"
#include "common/services/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vx {

namespace {

namespace fs = std::filesystem;

constexpr const char* kRegister = "Software\\Korvant\\VXConfig\\VX";

std::string RegisterString(const std::string& path, const char* name) {
    // At most 1023 bytes are requested and the last byte is forced to zero, so the value is always
    // terminated; a negative result gives an empty string.
    char value[1024] = {};
    if (GET_ANY_KEY(HKEY_LOCAL_MACHINE, path.c_str(), name, value, sizeof value - 1, REG_SZ) < 0) {
        return {};
    }
    value[sizeof value - 1] = '\0';
    return value;
}

std::string UserString(const char* path, const char* name) {
    char value[1024] = {};
    if (GET_ANY_KEY(HKEY_CURRENT_USER, path, name, value, sizeof value - 1, REG_SZ) < 0) {
        return {};
    }
    value[sizeof value - 1] = '\0';
    return value;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool IsVxc(const fs::path& file) {
    // Matches the extension in any letter case, e.g. "a.vxc" as well as "a.VXC".
    return SameIgnoringCase(file.extension().string(), ".VXc");
}

// A folder written with backslashes (a store migrated from the old platform) is looked up
// with slashes; a drive path such as "C:/..." then simply finds nothing.
fs::path FolderPath(const std::string& text) {
    std::string path = text;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void AddRegisterEntries(const fs::path& programDir, std::vector<ModuleEntry>& out) {
    // An empty restriction admits every module type; otherwise the type must occur somewhere in
    // it.
    const std::string restriction = IniFile(programDir / "VX.ini").ReadString("Const", "Prog", "");
    char subkey[256];
    // Enumeration runs over subkey indices from 0 until ENUM_KEYS reports no more.
    for (uint32_t index = 0; ENUM_KEYS(HKEY_LOCAL_MACHINE, kRegister, subkey, index); ++index) {
        const std::string path = std::string(kRegister) + "\\" + subkey;
        std::string type = RegisterString(path, "PLIK");
        // The type is the PLIK value up to its first dot, e.g. "X12.abc" gives "X12"; a value
        // without a dot is kept whole.
        type = type.substr(0, type.find('.'));
        const std::string name = RegisterString(path, "MOD_NAME");
        // Entries without a module name are skipped whatever their type.
        if ((!restriction.empty() && restriction.find(type) == std::string::npos) || name.empty()) {
            continue;
        }
        out.push_back({type, name, RegisterString(path, "IP_NUM"),
                       RegisterString(path, "CONF_PSW_OLD"), path});
    }
}

} // namespace

std::optional<std::string> TagValue(std::string_view text, std::string_view key) {
    const std::string plain = "<" + std::string(key) + ">";
    size_t at = text.find(plain);
    if (at == std::string_view::npos) {
        at = text.find("<" + std::string(key) + " ");
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
    }
    const size_t open = text.find('>', at);
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t close = text.find("</", open + 1);
    // A value with no closing "</" runs to the end of the text.
    return std::string(text.substr(
        open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
}

std::string DecodePassword(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) < '!') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) < '!') {
        text.remove_suffix(1);
    }
    // Everything from the first "=" on is padding and dropped before decoding.
    text = text.substr(0, text.find('='));
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        }
        if (value < 0) {
            return {};
        }
        // Each character adds 6 bits and a byte is emitted once 8 are held; e.g. "QUI" gives 16,
        // 20, 8, and emits 65 after the second character and 66 after the third, i.e. "AB";
        // leftover bits are discarded.
        bits = (bits << 6) | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

std::optional<ModuleEntry> ReadDescription(std::string_view text) {
    // A missing VX_PROGRAM tag compares unequal to "1" and rejects the file as well.
    if (TagValue(text, "VX_PROGRAM") != "1") {
        return std::nullopt;
    }
    const std::optional<std::string> type = TagValue(text, "VX_TYP");
    if (!type) {
        return std::nullopt;
    }
    ModuleEntry entry;
    entry.type = *type;
    entry.name = TagValue(text, "MOD_NAME").value_or("");
    const std::optional<std::string> virtualIp = TagValue(text, "VIRTUAL_IP");
    if (virtualIp && !virtualIp->empty() && *virtualIp != "0.0.0.0") {
        entry.ip = *virtualIp;
    } else {
        entry.ip = TagValue(text, "VX_IP").value_or("");
    }
    if (const std::optional<std::string> password = TagValue(text, "CONF_PSW")) {
        entry.password = DecodePassword(*password);
    }
    return entry;
}

std::string ExpandVariables(std::string_view text) {
    std::string out;
    size_t i = 0;
    const auto isName = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '%') {
            const size_t end = text.find('%', i + 1);
            // Two adjacent percent signs have no name between them and are copied as written.
            if (end != std::string_view::npos && end > i + 1) {
                const std::string name(text.substr(i + 1, end - i - 1));
                if (const char* value = std::getenv(name.c_str())) {
                    out += value;
                    // Scanning resumes after the closing "%", so the expanded value itself is
                    // never expanded again.
                    i = end + 1;
                    continue;
                }
            }
        } else if (c == '$') {
            const bool braced = i + 1 < text.size() && text[i + 1] == '{';
            size_t start = i + (braced ? 2 : 1);
            size_t end = start;
            while (end < text.size() && isName(text[end])) {
                ++end;
            }
            // A "${" without its closing brace is left as written, while a bare "$NAME" ends at
            // the first character that is not a letter, digit or underscore.
            const bool closed = !braced || (end < text.size() && text[end] == '}');
            if (end > start && closed) {
                const std::string name(text.substr(start, end - start));
                if (const char* value = std::getenv(name.c_str())) {
                    out += value;
                    // For the braced form the closing brace is skipped too; e.g. "${HOME}/x"
                    // continues at "/x".
                    i = end + (braced ? 1 : 0);
                    continue;
                }
            }
        }
        // Any character that started no expansion, including an unknown variable's "%" or "$", is
        // copied and the scan moves one character on.
        out += c;
        ++i;
    }
    return out;
}

void ScanFolder(const fs::path& folder, std::vector<ModuleEntry>& out) {
    std::error_code error;
    std::vector<fs::path> files;
    // The first directory error ends this folder's listing; entries already collected are still
    // read.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Subfolders are descended immediately, so their modules precede this folder's own files;
        // symbolic links to folders are not followed.
        if (!it->is_symlink(error) && it->is_directory(error)) {
            ScanFolder(it->path(), out);
        } else if (IsVxc(it->path())) {
            files.push_back(it->path());
        }
    }
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        // Files that cannot be opened are skipped silently.
        if (!in) {
            continue;
        }
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (std::optional<ModuleEntry> entry = ReadDescription(text)) {
            out.push_back(std::move(*entry));
        }
    }
}

std::vector<ModuleEntry> GatherModules(const fs::path& programDir) {
    std::vector<ModuleEntry> modules;
    // Register entries come first, so they are the last to be cut by the list limit.
    AddRegisterEntries(programDir, modules);
    const auto joined = [](const char* path) {
        const std::string root = UserString(path, "RootDataDir");
        const std::string project = UserString(path, "ProjectDir");
        // When only one of the two values is set, the joined path still carries the backslash at
        // its start or end.
        if (root.empty() && project.empty()) {
            return std::string();
        }
        return ExpandVariables(root + "\\" + project);
    };
    const std::string first =
        ExpandVariables(UserString("Software\\Tarvelon\\VXM\\Folders", "ProjectDir"));
    const std::string second = joined("Software\\Tarvelon\\VXM\\2.0\\Folders");
    const std::string fourth = joined("Software\\Tarvelon\\VXM\\4.0\\Folders");
    if (!first.empty()) {
        ScanFolder(FolderPath(first), modules);
    }
    // The second folder is skipped when it equals the first exactly; the third is skipped when it
    // equals the first exactly or the second in any letter case.
    if (!second.empty() && second != first) {
        ScanFolder(FolderPath(second), modules);
    }
    if (!fourth.empty() && fourth != first && !SameIgnoringCase(fourth, second)) {
        ScanFolder(FolderPath(fourth), modules);
    }
    if (modules.size() > kModuleListMax) {
        // The limit is applied only after every source has been scanned, dropping the entries
        // gathered last.
        modules.resize(kModuleListMax);
    }
    return modules;
}

} // namespace vx
