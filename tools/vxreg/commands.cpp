/*
 * Carries out the vxreg commands on the settings store. Each command checks its count of
 * positional arguments, splits the key path into hive and path, then calls RegistryStore or the
 * settings macros and returns kOk, kFailed or kUsage. Store errors go through StoreFailure, which
 * prints a status text and the store's own problem message. Values are printed as text according
 * to their type. Set chooses the stored form from the option given and from where the key lies.
 * The coded-value commands accept only paths under the store root, which they reduce to a subkey
 * for the macros.
 */
#include "tools/vxreg/commands.h"

#include "common/platform/atomic_file.h"
#include "common/platform/reg_file.h"
#include "common/platform/registry_store.h"
#include "common/services/settings.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vxreg {
namespace {

// Upper bound on the decoded text in GetCode. Its buffer is one byte larger, so a terminating zero
// always fits.
constexpr uint32_t kMaxCodedText = 1024;

// hive and path come from SplitKeyPath, while display keeps the user's own spelling for messages.
struct KeyPath {
    HKEY hive = 0;
    std::string path;
    std::string display; // as the user wrote it
};

// Statuses without a dedicated message are shown by their number.
std::string StatusText(vx::RegStatus status) {
    switch (status) {
    case vx::kRegNotFound:
        return "not found";
    case vx::kRegAccessDenied:
        return "the store cannot be written";
    case vx::kRegInvalidHandle:
        return "unknown root key";
    case vx::kRegInvalidParameter:
        return "invalid name, type or size";
    case vx::kRegBadDatabase:
        return "the store file cannot be read";
    default:
        return "store error " + std::to_string(status);
    }
}

// Prints the failure with the reason the store file gives, if any; returns kFailed.
int StoreFailure(const std::string& what, vx::RegStatus status) {
    std::fprintf(stderr, "vxreg: %s: %s\n", what.c_str(), StatusText(status).c_str());
    // Not-found needs no further reason, so the store's problem text is asked for only on other
    // failures.
    if (status != vx::kRegNotFound) {
        if (const std::string problem = vx::RegistryStore().Problem(); !problem.empty()) {
            std::fprintf(stderr, "vxreg: %s\n", problem.c_str());
        }
    }
    return kFailed;
}

// Reads a key path; an unknown root key is a usage error (in exitCode).
bool ParseKeyPath(const std::string& text, KeyPath& key, int& exitCode) {
    // display is set even when parsing fails.
    key.display = text;
    if (!vx::SplitKeyPath(text, key.hive, key.path)) {
        exitCode = UsageError("unknown root key in " + text);
        return false;
    }
    return true;
}

// "@" stands for the unnamed value, which the store addresses with an empty name.
std::string ValueName(const std::string& name) {
    return name == "@" ? std::string() : name;
}

// Both bounds are inclusive. For example, tree passes 0 and 1, so it accepts no argument or one.
bool CheckCount(const Arguments& args, std::size_t minimum, std::size_t maximum, const char* usage,
                int& exitCode) {
    if (args.positional.size() < minimum || args.positional.size() > maximum) {
        exitCode = UsageError(std::string("usage: vxreg ") + usage);
        return false;
    }
    return true;
}

// Each byte becomes two lowercase digits, high nibble first, so byte 0xA5 gives "a5".
std::string HexBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : bytes) {
        out += kHex[static_cast<unsigned char>(ch) >> 4];
        out += kHex[static_cast<unsigned char>(ch) & 0xF];
    }
    return out;
}

std::string TypeName(uint32_t type) {
    switch (type) {
    case REG_SZ:
        return "REG_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    default:
        return "type " + std::to_string(type);
    }
}

// A REG_SZ value is cut at its first zero byte. A 4-byte REG_DWORD is read little-endian, so bytes
// 01 02 00 00 print 513. Anything else, including a dword of another size, is printed as hex.
std::string ValueText(const vx::RegValue& value) {
    if (value.type == REG_SZ) {
        return value.data.substr(0, value.data.find('\0'));
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i) {
            number = (number << 8) | static_cast<unsigned char>(value.data[i]);
        }
        return std::to_string(number);
    }
    return HexBytes(value.data);
}

// Walks depth-first: a key's values are printed before its subkeys, and the first failing key
// stops the walk with its result. Below an empty path, subkeys are addressed without a leading
// backslash.
int PrintTree(const vx::RegistryStore& store, HKEY hive, const std::string& path,
              const std::string& display) {
    std::vector<vx::RegValue> values;
    vx::RegStatus status = store.ListValues(hive, path, values);
    if (status != vx::kRegSuccess) {
        return StoreFailure(display, status);
    }
    std::printf("[%s]\n", display.c_str());
    for (const auto& value : values) {
        std::printf("  %s  %s  %s\n", value.name.empty() ? "@" : value.name.c_str(),
                    TypeName(value.type).c_str(), ValueText(value).c_str());
    }
    std::vector<std::string> subkeys;
    status = store.ListKeys(hive, path, subkeys);
    if (status != vx::kRegSuccess) {
        return StoreFailure(display, status);
    }
    for (const auto& sub : subkeys) {
        const int result =
            PrintTree(store, hive, path.empty() ? sub : path + '\\' + sub, display + '\\' + sub);
        if (result != kOk) {
            return result;
        }
    }
    return kOk;
}

// Blanks, commas and colons may appear anywhere as separators, so "0a:1B 2c" and "0a1b2c" give the
// same three bytes. Any other non-hex character, or an odd number of digits, fails. Bytes are
// appended to what bytes already holds.
bool ParseHexBytes(std::string_view text, std::string& bytes) {
    std::string digits;
    for (const char ch : text) {
        if (ch == ' ' || ch == ',' || ch == ':') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(ch))) {
            return false;
        }
        digits += ch;
    }
    if (digits.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return true;
}

// Accepts -2147483648 through 4294967295, so both signed and unsigned spellings fit. The cast
// wraps negatives, so -1 becomes 0xFFFFFFFF. The word is appended low byte first.
bool ParseDword(std::string_view text, std::string& bytes) {
    long long number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        number < -2147483648LL || number > 4294967295LL) {
        return false;
    }
    const auto word = static_cast<uint32_t>(number);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes += static_cast<char>((word >> shift) & 0xFF);
    }
    return true;
}

int NotUnderRoot(const KeyPath& key) {
    std::fprintf(stderr,
                 "vxreg: %s is not under HKEY_LOCAL_MACHINE\\%s; coded values live in the "
                 "settings store's own keys\n",
                 key.display.c_str(), vx::kStoreRoot);
    return kFailed;
}

// The store's subkey for a full path under its root; "" is the root itself.
std::optional<std::string> SubkeyOfRoot(const KeyPath& key) {
    if (key.hive != HKEY_LOCAL_MACHINE) {
        return std::nullopt;
    }
    std::string normal;
    for (std::size_t start = 0; start <= key.path.size();) {
        std::size_t end = key.path.find('\\', start);
        if (end == std::string::npos) {
            end = key.path.size();
        }
        if (end > start) {
            normal += (normal.empty() ? "" : "\\") + key.path.substr(start, end - start);
        }
        start = end + 1;
    }
    const std::string root = vx::kStoreRoot;
    const std::string folded = vx::FoldRegName(normal);
    const std::string rootFolded = vx::FoldRegName(root);
    if (folded == rootFolded) {
        return std::string();
    }
    // Requiring a backslash right after the root keeps a sibling key whose name merely begins with
    // the root's last segment from matching.
    if (folded.size() > rootFolded.size() && folded.starts_with(rootFolded + '\\')) {
        return normal.substr(root.size() + 1);
    }
    return std::nullopt;
}

bool UnderStoreRoot(const KeyPath& key) {
    return SubkeyOfRoot(key).has_value();
}

// As SubkeyOfRoot; a path elsewhere is reported (exitCode).
bool StoreSubkey(const KeyPath& key, std::string& sub, int& exitCode) {
    auto found = SubkeyOfRoot(key);
    if (!found) {
        exitCode = NotUnderRoot(key);
        return false;
    }
    sub = std::move(*found);
    return true;
}

// The whole text must be a number within int range. from_chars reports an overflow as an error, so
// "2147483648" fails.
bool ParseInt(std::string_view text, int& number) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Reads the file as raw bytes. Fails if it cannot be opened or if a read error occurs.
bool ReadFile(const std::string& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int UsageError(const std::string& message) {
    std::fprintf(stderr, "vxreg: %s\n", message.c_str());
    return kUsage;
}

// Success is judged by whether the Folders key under the store root exists after INIT_KEY has run.
int Init(const Arguments& args) {
    int exitCode = kOk;
    if (!CheckCount(args, 0, 0, "init", exitCode)) {
        return exitCode;
    }
    INIT_KEY();
    const vx::RegStatus status = vx::RegistryStore().KeyExists(
        HKEY_LOCAL_MACHINE, std::string(vx::kStoreRoot) + "\\Folders");
    if (status != vx::kRegSuccess) {
        return StoreFailure("init", status);
    }
    return kOk;
}

// Defaults to the store root. Trailing backslashes are removed from the displayed name only, so
// subkey names are joined to it with exactly one backslash.
int Tree(const Arguments& args) {
    int exitCode = kOk;
    if (!CheckCount(args, 0, 1, "tree [KEYPATH]", exitCode)) {
        return exitCode;
    }
    KeyPath key;
    const std::string text = args.positional.empty()
                                 ? "HKEY_LOCAL_MACHINE\\" + std::string(vx::kStoreRoot)
                                 : args.positional[0];
    if (!ParseKeyPath(text, key, exitCode)) {
        return exitCode;
    }
    while (!key.display.empty() && key.display.back() == '\\') {
        key.display.pop_back();
    }
    return PrintTree(vx::RegistryStore(), key.hive, key.path, key.display);
}

int Get(const Arguments& args) {
    int exitCode = kOk;
    KeyPath key;
    if (!CheckCount(args, 2, 2, "get KEYPATH NAME", exitCode) ||
        !ParseKeyPath(args.positional[0], key, exitCode)) {
        return exitCode;
    }
    vx::RegValue value;
    const vx::RegStatus status =
        vx::RegistryStore().GetValue(key.hive, key.path, ValueName(args.positional[1]), value);
    // Every failure, including a missing value, exits with kFailed.
    if (status != vx::kRegSuccess) {
        return StoreFailure(key.display + " " + args.positional[1], status);
    }
    std::printf("%s\n", ValueText(value).c_str());
    return kOk;
}

int Set(const Arguments& args) {
    int exitCode = kOk;
    const char* usage = "set KEYPATH NAME (--string TEXT | --int N | --binary HEX)";
    if (!CheckCount(args, 2, 2, usage, exitCode)) {
        return exitCode;
    }
    // Exactly one value option must be given. Giving none or several is a usage error.
    const int kinds = (args.text ? 1 : 0) + (args.number ? 1 : 0) + (args.hex ? 1 : 0);
    if (kinds != 1) {
        return UsageError(
            std::string("give exactly one of --string, --int, --binary\nusage: vxreg ") + usage);
    }
    KeyPath key;
    if (!ParseKeyPath(args.positional[0], key, exitCode)) {
        return exitCode;
    }
    uint32_t type = REG_SZ;
    std::string data;
    if (args.text) {
        // Text is stored together with its terminating zero.
        data = *args.text + '\0';
    } else if (args.number && UnderStoreRoot(key)) {
        // The settings functions keep integers as decimal text and read nothing else.
        int number = 0;
        if (!ParseInt(*args.number, number)) {
            return UsageError("--int needs a whole number from -2147483648 to 2147483647: " +
                              *args.number);
        }
        // Under the store root the number is stored as decimal text of type REG_SZ, so "--int
        // 0042" stores "42" followed by a zero byte.
        data = std::to_string(number) + '\0';
    } else if (args.number) {
        // Outside the store root the number becomes a 4-byte REG_DWORD.
        type = REG_DWORD;
        if (!ParseDword(*args.number, data)) {
            return UsageError("--int needs a whole number that fits 32 bits: " + *args.number);
        }
    } else {
        type = REG_BINARY;
        if (!ParseHexBytes(*args.hex, data)) {
            return UsageError("--binary needs pairs of hexadecimal digits: " + *args.hex);
        }
    }
    // Values too large for the settings functions to read back are refused before anything is
    // written, and this counts as a usage error.
    if (!vx::FitsStoreCapacity(type, data)) {
        return UsageError(args.positional[1] + " not stored: " + vx::CapacityProblem(type, data));
    }
    const vx::RegStatus status =
        vx::RegistryStore().SetValue(key.hive, key.path, ValueName(args.positional[1]), type, data);
    if (status != vx::kRegSuccess) {
        return StoreFailure(key.display + " " + args.positional[1], status);
    }
    return kOk;
}

int Delete(const Arguments& args) {
    int exitCode = kOk;
    KeyPath key;
    if (!CheckCount(args, 1, 2, "delete KEYPATH [NAME]", exitCode) ||
        !ParseKeyPath(args.positional[0], key, exitCode)) {
        return exitCode;
    }
    const vx::RegistryStore store;
    // With a name, only that value is deleted. Without one, the key and everything below it go.
    if (args.positional.size() == 2) {
        const vx::RegStatus status =
            store.DeleteValue(key.hive, key.path, ValueName(args.positional[1]));
        return status == vx::kRegSuccess
                   ? kOk
                   : StoreFailure(key.display + " " + args.positional[1], status);
    }
    const vx::RegStatus status = store.DeleteKeyTree(key.hive, key.path);
    // The store answers a root key with an invalid-parameter status, which is reported here as a
    // usage error.
    if (status == vx::kRegInvalidParameter) {
        return UsageError("a root key cannot be deleted");
    }
    return status == vx::kRegSuccess ? kOk : StoreFailure(key.display, status);
}

int GetCode(const Arguments& args) {
    int exitCode = kOk;
    KeyPath key;
    std::string sub;
    if (!CheckCount(args, 2, 2, "get-code KEYPATH NAME [--pass P]", exitCode) ||
        !ParseKeyPath(args.positional[0], key, exitCode) || !StoreSubkey(key, sub, exitCode)) {
        return exitCode;
    }
    const std::string name = ValueName(args.positional[1]);
    std::array<char, kMaxCodedText + 1> text{};
    // The macro receives the subkey below the root, a null name for the unnamed value, and the
    // default pass phrase when --pass is absent. It is told kMaxCodedText, one less than the
    // zero-filled buffer.
    if (!GET_CODE_KEY(sub.c_str(), name.empty() ? nullptr : name.c_str(), "", text.data(),
                      kMaxCodedText, args.pass.value_or(vx::kStorePassPhrase).c_str())) {
        std::fprintf(stderr,
                     "vxreg: %s %s: missing, not a coded value, or the pass phrase is wrong\n",
                     key.display.c_str(), args.positional[1].c_str());
        return kFailed;
    }
    std::printf("%s\n", text.data());
    return kOk;
}

int SetCode(const Arguments& args) {
    int exitCode = kOk;
    KeyPath key;
    std::string sub;
    if (!CheckCount(args, 3, 3, "set-code KEYPATH NAME TEXT [--pass P]", exitCode) ||
        !ParseKeyPath(args.positional[0], key, exitCode) || !StoreSubkey(key, sub, exitCode)) {
        return exitCode;
    }
    const std::string name = ValueName(args.positional[1]);
    // Uses the same path checks and name and pass-phrase handling as GetCode. The failure message
    // suggests init for the case where the settings root is missing.
    if (!SET_CODE_KEY(sub.c_str(), name.empty() ? nullptr : name.c_str(),
                      args.positional[2].c_str(),
                      args.pass.value_or(vx::kStorePassPhrase).c_str())) {
        std::fprintf(stderr,
                     "vxreg: %s %s: not stored (run 'vxreg init' first if the settings root "
                     "is missing)\n",
                     key.display.c_str(), args.positional[1].c_str());
        return kFailed;
    }
    return kOk;
}

int Import(const Arguments& args) {
    int exitCode = kOk;
    if (!CheckCount(args, 1, 1, "import FILE.reg", exitCode)) {
        return exitCode;
    }
    const std::string& file = args.positional[0];
    std::string bytes;
    if (!ReadFile(file, bytes)) {
        std::fprintf(stderr, "vxreg: cannot read %s\n", file.c_str());
        return kFailed;
    }
    vx::RegFile regFile;
    std::vector<vx::RegFileProblem> problems;
    if (!vx::ParseRegFile(bytes, regFile, problems)) {
        std::fprintf(stderr,
                     "vxreg: %s is not a registry file (it must start with REGEDIT4 or "
                     "Windows Registry Editor Version 5.00)\n",
                     file.c_str());
        return kFailed;
    }
    // Skipped lines are reported with their line numbers, and the rest of the file is still
    // imported. Any skipped line turns the exit code into kFailed.
    for (const auto& problem : problems) {
        std::fprintf(stderr, "vxreg: %s:%zu: %s (line skipped)\n", file.c_str(), problem.line,
                     problem.message.c_str());
    }
    const vx::RegStatus status = vx::ImportRegFile(regFile, vx::RegistryStore());
    if (status != vx::kRegSuccess) {
        return StoreFailure("import " + file, status);
    }
    return problems.empty() ? kOk : kFailed;
}

int Export(const Arguments& args) {
    int exitCode = kOk;
    KeyPath key;
    if (!CheckCount(args, 2, 2, "export KEYPATH FILE.reg [--regedit4]", exitCode) ||
        !ParseKeyPath(args.positional[0], key, exitCode)) {
        return exitCode;
    }
    vx::RegFile regFile;
    regFile.format = args.regedit4 ? vx::RegFileFormat::Regedit4 : vx::RegFileFormat::Version5;
    // The key tree is collected first, then encoded to bytes, and the encoder's reason is reported
    // if that fails. The output file is written only after both steps succeed.
    const vx::RegStatus status = vx::ExportRegKey(vx::RegistryStore(), key.hive, key.path, regFile);
    if (status != vx::kRegSuccess) {
        return StoreFailure(key.display, status);
    }
    std::string bytes;
    std::string problem;
    if (!vx::WriteRegFile(regFile, bytes, problem)) {
        std::fprintf(stderr, "vxreg: %s not written: %s\n", args.positional[1].c_str(),
                     problem.c_str());
        return kFailed;
    }
    if (!vx::WriteFileAtomically(args.positional[1], bytes)) {
        std::fprintf(stderr, "vxreg: cannot write %s\n", args.positional[1].c_str());
        return kFailed;
    }
    return kOk;
}

} // namespace vxreg
