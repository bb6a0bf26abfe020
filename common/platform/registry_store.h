#pragma once

#include "common/vx0_export.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Root handles and value types, with the values the registry gives them.
using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

namespace vx {

// Status codes of the store, numbered like the registry's own error codes.
using RegStatus = long;
inline constexpr RegStatus kRegSuccess = 0;
inline constexpr RegStatus kRegNotFound = 2;          // key or value missing
inline constexpr RegStatus kRegAccessDenied = 5;      // store cannot be written (read-only)
inline constexpr RegStatus kRegInvalidHandle = 6;     // unknown root handle
inline constexpr RegStatus kRegInvalidParameter = 87; // bad name, type or size
inline constexpr RegStatus kRegNoMoreItems = 259;     // enumeration index past the end
inline constexpr RegStatus kRegBadDatabase = 1009;    // registry.db unreadable or corrupt
inline constexpr RegStatus kRegIoFailed = 1016;       // disk full, I/O error, lock never freed

struct RegValue {
    std::string name; // as first stored; "" is the unnamed value
    uint32_t type = 0;
    std::string data; // raw bytes; REG_SZ keeps its terminating zero, REG_DWORD is little-endian
};

// The registry stand-in: one SQLite file holding the hives HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER. Paths are backslash-separated below a hive ("SOFTWARE\\Tarvelon");
// empty segments are ignored, so "" is the hive itself. Key and value names compare
// case-insensitively (ASCII, Latin-1, Latin Extended-A and Cyrillic letters fold).
// Subkeys enumerate by name (case-folded order), values in the order they were created.
//
// Every call is one short transaction on the calling thread's own connection (WAL, busy
// timeout and retries), so several threads and processes may use the store at once. The
// object itself holds only the file name: by default $VX_HOME/registry.db as it stands at
// each call. An unreadable file makes reads fail with kRegBadDatabase and a read-only
// folder makes writes fail with kRegAccessDenied; neither ever throws.
class VX0_API RegistryStore {
public:
    RegistryStore() = default;
    explicit RegistryStore(std::filesystem::path databaseFile);

    std::filesystem::path DatabaseFile() const;

    // kRegSuccess when the key exists.
    RegStatus KeyExists(HKEY hive, std::string_view path) const;
    // Creates every missing level; *created tells whether the last level was new.
    RegStatus CreateKey(HKEY hive, std::string_view path, bool* created = nullptr) const;
    // Deletes the key with all its subkeys and values; a hive itself cannot be deleted.
    RegStatus DeleteKeyTree(HKEY hive, std::string_view path) const;

    RegStatus GetValue(HKEY hive, std::string_view path, std::string_view name,
                       RegValue& value) const;
    // Creates the key when missing; an existing value keeps its name's spelling.
    RegStatus SetValue(HKEY hive, std::string_view path, std::string_view name, uint32_t type,
                       std::string_view data) const;
    RegStatus DeleteValue(HKEY hive, std::string_view path, std::string_view name) const;

    // kRegNoMoreItems past the end.
    RegStatus EnumKey(HKEY hive, std::string_view path, uint32_t index, std::string& name) const;
    RegStatus EnumValue(HKEY hive, std::string_view path, uint32_t index, RegValue& value) const;

    // The whole list in one transaction.
    RegStatus ListKeys(HKEY hive, std::string_view path, std::vector<std::string>& names) const;
    RegStatus ListValues(HKEY hive, std::string_view path, std::vector<RegValue>& values) const;

    // A text describing why the file cannot be used, empty when it is fine.
    std::string Problem() const;

private:
    std::filesystem::path file_; // empty: $VX_HOME/registry.db
};

// What the settings functions read back: texts (REG_SZ) of at most 1023 characters and
// their zero, other values of at most 1024 bytes. Larger values are refused by the tools.
inline constexpr std::size_t kRegMaxData = 1024;
inline constexpr std::size_t kRegMaxTextChars = 1023;
VX0_API bool FitsStoreCapacity(uint32_t type, std::string_view data);
// "value of N bytes: the settings store keeps at most ..." for a value that does not fit.
VX0_API std::string CapacityProblem(uint32_t type, std::string_view data);

// The case-folded form under which names are compared.
VX0_API std::string FoldRegName(std::string_view name);

// Splits a full path "HKEY_LOCAL_MACHINE\\SOFTWARE\\..." (also HKLM, HKEY_CURRENT_USER,
// HKCU) into its hive and the path below it. False for an unknown hive.
VX0_API bool SplitKeyPath(std::string_view fullPath, HKEY& hive, std::string& path);

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"; empty for anything else.
VX0_API std::string HiveName(HKEY hive);

} // namespace vx
