#pragma once

#include "common/platform/registry_store.h"
#include "common/vx0_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The registry editor's text export format: "REGEDIT4" (8-bit text, read as UTF-8 or
// Windows-1250, written as Windows-1250) and "Windows Registry Editor Version 5.00" (UTF-16LE with
// a byte order mark). Values: "name"="text", "name"=hex:.., hex(1)/hex(3)/hex(4):..,
// "name"=dword:.., @ for the unnamed value, "name"=- to delete; [-KEY] deletes a key tree.
namespace vx {

enum class RegFileFormat { Regedit4, Version5 };

struct RegFileValue {
    std::string name; // "" is the unnamed value
    bool remove = false;
    uint32_t type = REG_SZ;
    std::string data; // as the store keeps it: REG_SZ is UTF-8 with its terminating zero
    bool operator==(const RegFileValue&) const = default;
};

struct RegFileKey {
    HKEY hive = HKEY_LOCAL_MACHINE;
    std::string path; // below the hive
    bool remove = false;
    std::vector<RegFileValue> values;
    bool operator==(const RegFileKey&) const = default;
};

struct RegFile {
    RegFileFormat format = RegFileFormat::Version5;
    std::vector<RegFileKey> keys;
    bool operator==(const RegFile&) const = default;
};

struct RegFileProblem {
    std::size_t line = 0; // 1-based
    std::string message;
};

// False when the bytes do not start with one of the two headers. Lines that cannot be read
// (bad syntax, unknown hive, value type the store does not keep, value larger than the
// settings functions read back) are skipped and listed.
VX0_API bool ParseRegFile(std::string_view bytes, RegFile& file,
                          std::vector<RegFileProblem>& problems);

// The file's bytes in its format, lines ended by CR LF. False (with the reason) when a key
// or value name cannot be written in it: REGEDIT4 holds only what Windows-1250 can, and no
// key line holds a line break. Line breaks in value names are written \r and \n.
VX0_API bool WriteRegFile(const RegFile& file, std::string& bytes, std::string& problem);

// Applies the keys in order; stops at the first store failure and returns it.
VX0_API RegStatus ImportRegFile(const RegFile& file, const RegistryStore& store);

// Appends the key, its values and all its subkeys (depth first) to the file.
VX0_API RegStatus ExportRegKey(const RegistryStore& store, HKEY hive, std::string_view path,
                               RegFile& file);

} // namespace vx
