/*
 * Keeps named settings in the store below HKEY_LOCAL_MACHINE through one shared RegistryStore,
 * with typed front ends: integers and floats travel as decimal text through GET_KEY and SET_KEY,
 * and coded texts are decrypted or encrypted around a binary value. The ANY and ENUM functions
 * reach any root through a fresh store object. Every named-value function other than the ANY and
 * ENUM ones takes storeLock, either directly or through GET_KEY or SET_KEY. The typed wrappers
 * never take it themselves, because std::mutex is not recursive. Writes need the root that
 * INIT_KEY creates.
 */
#include "common/services/settings.h"

#include "common/platform/paths.h"
#include "common/platform/utf8.h"
#include "common/services/crypt.h"
#include "common/services/log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxText = 1023;      // characters of a stored text
constexpr std::size_t kMaxCodedText = 1022; // bytes of a coded text: its ciphertext fits 1024
// Largest binary value that the BIN, CODE and SET_ANY functions read or write; a larger stored
// value counts as not found.
constexpr uint32_t kMaxBinary = 1024;
// Read buffers in bytes for GET_INT_KEY and GET_FLOAT_KEY; a stored text that does not fit one
// with its zero leaves the default text in it.
constexpr uint32_t kIntBuffer = 128;
constexpr uint32_t kFloatBuffer = 64;

// The named-value functions run one at a time within the process.
std::mutex storeLock;
// INIT_KEY runs one at a time; it calls the named-value functions while holding this one.
std::mutex initLock;

// Created on first use and shared by the named-value functions; the ANY and ENUM functions build
// their own RegistryStore instead.
const vx::RegistryStore& Store() {
    static const vx::RegistryStore store;
    return store;
}

// A null name or text becomes an empty view, which is how null selects the unnamed value.
std::string_view Text(const char* text) {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// A null pass phrase is handed to EncryptDecrypt as an empty string.
const char* PassPhrase(const char* passPhrase) {
    return passPhrase == nullptr ? "" : passPhrase;
}

// Example: "User" gives kStoreRoot followed by a backslash and "User"; null or "" gives the root
// itself.
std::string SubPath(const char* sub) {
    std::string path = vx::kStoreRoot;
    if (sub != nullptr && *sub != '\0') {
        path += '\\';
        path += sub;
    }
    return path;
}

// Status of a read that found nothing: the root's error when the root is missing.
long MissingStatus(vx::RegStatus status) {
    // Example: a value missing below an existing root gives 0, so GET_KEY reports success with the
    // default in place; when the root itself is absent, the root check's status is returned
    // instead.
    if (status == vx::kRegNotFound) {
        const vx::RegStatus root = Store().KeyExists(HKEY_LOCAL_MACHINE, vx::kStoreRoot);
        return root == vx::kRegSuccess ? 0 : root;
    }
    return status;
}

// Writes go below an existing root only.
long WriteValue(const char* sub, const char* name, uint32_t type, std::string_view data) {
    // With a missing root nothing is written and the root check's status is returned.
    const vx::RegStatus root = Store().KeyExists(HKEY_LOCAL_MACHINE, vx::kStoreRoot);
    if (root != vx::kRegSuccess) {
        return root;
    }
    return Store().SetValue(HKEY_LOCAL_MACHINE, SubPath(sub), Text(name), type, data);
}

// The length of stored text without its terminator, when it fits `size` bytes with one.
bool FitsWithZero(const std::string& data, std::size_t size) {
    // Example with size 4: stored "abc" plus its zero (4 bytes) fits, and stored "abc" without a
    // zero (3 bytes) fits because the zero is added on copy; stored "abcd" without a zero does not
    // fit.
    const bool terminated = !data.empty() && data.back() == '\0';
    return terminated ? data.size() <= size : data.size() < size;
}

void CopyStoredText(const std::string& data, char* dest) {
    std::memcpy(dest, data.data(), data.size());
    // A value stored without its own terminator gets one after the copied bytes; FitsWithZero has
    // already made room for it.
    if (data.empty() || data.back() != '\0') {
        dest[data.size()] = '\0';
    }
}

char DecimalSeparator() {
    // The C locale is asked on every call, so a later setlocale changes what FormatFloat writes;
    // an absent or empty decimal point falls back to '.'.
    const std::lconv* conventions = std::localeconv();
    if (conventions != nullptr && conventions->decimal_point != nullptr &&
        conventions->decimal_point[0] != '\0') {
        return conventions->decimal_point[0];
    }
    return '.';
}

// "0.00000000": at least one integer digit, exactly eight decimals.
std::string FormatFloat(double value) {
    // 400 bytes hold any finite double in fixed notation: the largest has 309 integer digits, to
    // which a sign, the point and eight decimals are added.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 8);
    std::string text(buffer.data(), result.ptr);
    // Example: 2.5 becomes "2.50000000", or "2,50000000" where the locale's separator is a comma.
    std::replace(text.begin(), text.end(), '.', DecimalSeparator());
    return text;
}

bool ParseFloat(std::string_view text, double& value) {
    // Spaces are trimmed at both ends and ',' is turned into '.', so text written under either
    // separator parses; from_chars itself reads '.' whatever the locale.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    std::string normal(text);
    std::replace(normal.begin(), normal.end(), ',', '.');
    // A leading '+' is turned down here, so GET_FLOAT_KEY falls back to its default for such text.
    if (normal.empty() || normal.front() == '+') {
        return false;
    }
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // The whole trimmed text must be consumed, so "1.5x" fails, and so does a value outside
    // double's range.
    return result.ec == std::errc() && result.ptr == normal.data() + normal.size();
}

bool ParseInt(std::string_view text, int& value) {
    // Only leading spaces and one '+' are skipped, so " +42" gives 42. "42 " fails, and so does a
    // number beyond int's range.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

} // namespace

// The default is copied into dest before the lookup, cut by Utf8CopyChars to fit destSize. On any
// failure the caller still holds it. A value that is not REG_SZ, or is too long for dest, still
// returns 0 with the default left in place; only a failed lookup returns a status, through
// MissingStatus.
long GET_KEY(const char* sub, const char* name, const char* defaultText, char* dest,
             uint32_t destSize) {
    // Without a buffer there is nowhere to put even the default.
    if (dest == nullptr || destSize == 0) {
        return vx::kRegInvalidParameter;
    }
    const std::lock_guard lock(storeLock);
    vx::Utf8CopyChars(dest, destSize, Text(defaultText), std::numeric_limits<std::size_t>::max());
    vx::RegValue value;
    const vx::RegStatus status =
        Store().GetValue(HKEY_LOCAL_MACHINE, SubPath(sub), Text(name), value);
    if (status != vx::kRegSuccess) {
        return MissingStatus(status);
    }
    if (value.type == REG_SZ && FitsWithZero(value.data, destSize)) {
        CopyStoredText(value.data, dest);
    }
    return 0;
}

long SET_KEY(const char* sub, const char* name, const char* text) {
    const std::lock_guard lock(storeLock);
    // The text is cut to 1023 whole UTF-8 characters, and its zero is stored as part of the data,
    // which FitsWithZero allows for when reading.
    std::string data = vx::Utf8Cut(Text(text), kMaxText);
    data += '\0';
    return WriteValue(sub, name, REG_SZ, data);
}

// Example: a stored "abc" yields defaultValue, and so does a missing value, because GET_KEY leaves
// the default's own text in the buffer and that text parses back to it.
int GET_INT_KEY(const char* sub, const char* name, int defaultValue) {
    const std::string defaultText = std::to_string(defaultValue);
    std::array<char, kIntBuffer> buffer{};
    GET_KEY(sub, name, defaultText.c_str(), buffer.data(), kIntBuffer);
    int value = 0;
    return ParseInt(buffer.data(), value) ? value : defaultValue;
}

void SET_INT_KEY(const char* sub, const char* name, int value) {
    SET_KEY(sub, name, std::to_string(value).c_str());
}

// A missing value comes back through the default's eight-decimal text: 0.123456789 is read back as
// 0.12345679 before the cast to float.
float GET_FLOAT_KEY(const char* sub, const char* name, double defaultValue) {
    const std::string defaultText = FormatFloat(defaultValue);
    std::array<char, kFloatBuffer> buffer{};
    GET_KEY(sub, name, defaultText.c_str(), buffer.data(), kFloatBuffer);
    double value = 0;
    const float result =
        static_cast<float>(ParseFloat(buffer.data(), value) ? value : defaultValue);
    return result;
}

void SET_FLOAT_KEY(const char* sub, const char* name, double value) {
    SET_KEY(sub, name, FormatFloat(value).c_str());
}

// Unlike the text reads, dest is left untouched when the value is missing, is not binary or is
// over 1024 bytes. Otherwise dest gets the first length stored bytes and zeros after them: 3
// stored bytes read with length 8 give those bytes and five zeros. A longer stored value is cut to
// length and still returns true.
bool GET_BIN_KEY(const char* sub, const char* name, void* dest, uint32_t length) {
    const std::lock_guard lock(storeLock);
    vx::RegValue value;
    if (Store().GetValue(HKEY_LOCAL_MACHINE, SubPath(sub), Text(name), value) != vx::kRegSuccess ||
        value.type != REG_BINARY || value.data.size() > kMaxBinary) {
        return false;
    }
    // A zero length or a null dest only checks that a usable binary value exists.
    if (length > 0 && dest != nullptr) {
        auto* out = static_cast<unsigned char*>(dest);
        const std::size_t stored = std::min<std::size_t>(length, value.data.size());
        std::memcpy(out, value.data.data(), stored);
        std::memset(out + stored, 0, length - stored);
    }
    return true;
}

long SET_BIN_KEY(const char* sub, const char* name, const void* source, uint32_t length) {
    // The arguments are checked before locking; a null source is accepted only with length 0.
    if (length > kMaxBinary || (length > 0 && source == nullptr)) {
        return vx::kRegInvalidParameter;
    }
    const std::lock_guard lock(storeLock);
    // Length 0 writes no value and ignores name: it only creates the subkey, and only below an
    // existing root.
    if (length == 0) {
        const vx::RegStatus root = Store().KeyExists(HKEY_LOCAL_MACHINE, vx::kStoreRoot);
        return root == vx::kRegSuccess ? Store().CreateKey(HKEY_LOCAL_MACHINE, SubPath(sub)) : root;
    }
    return WriteValue(sub, name, REG_BINARY,
                      std::string_view(static_cast<const char*>(source), length));
}

// The default is copied first, so a false result with a usable dest leaves the default there. An
// empty ciphertext also counts as missing.
bool GET_CODE_KEY(const char* sub, const char* name, const char* defaultText, char* dest,
                  uint32_t maxLength, const char* passPhrase) {
    if (dest == nullptr || maxLength == 0) {
        return false;
    }
    std::vector<unsigned char> buffer;
    {
        const std::lock_guard lock(storeLock);
        vx::Utf8CopyChars(dest, maxLength, Text(defaultText),
                          std::numeric_limits<std::size_t>::max());
        vx::RegValue value;
        if (Store().GetValue(HKEY_LOCAL_MACHINE, SubPath(sub), Text(name), value) !=
                vx::kRegSuccess ||
            value.type != REG_BINARY || value.data.size() > kMaxBinary || value.data.empty()) {
            return false;
        }
        // The ciphertext is copied so that decryption can run after the lock is released.
        buffer.assign(value.data.begin(), value.data.end());
    }
    // Decrypted outside the store lock: a failure shows a message box, which may wait for
    // the GUI thread while that thread waits for the store.
    auto length = static_cast<uint32_t>(buffer.size());
    // EncryptDecrypt works in place and updates length; the min below keeps the view inside the
    // buffer whatever length it reports.
    if (!EncryptDecrypt(buffer.data(), &length, PassPhrase(passPhrase), false)) {
        return false;
    }
    // Only the bytes before the first zero are decoded; the stored zero and anything after it are
    // dropped.
    const std::string_view plain(reinterpret_cast<const char*>(buffer.data()),
                                 std::min<std::size_t>(length, buffer.size()));
    // Values written by the old platform hold Windows-1250 text.
    const std::string text = vx::DecodeFileText(plain.substr(0, plain.find('\0')));
    // At most maxLength bytes of whole characters, then the zero when it still fits.
    std::vector<char> cut(std::size_t{maxLength} + 1);
    const std::size_t copied =
        vx::Utf8CopyChars(cut.data(), cut.size(), text, std::numeric_limits<std::size_t>::max());
    // Example with maxLength 4: the text "ab" copies 3 bytes, "ab" and its zero, while "abcdef"
    // copies the 4 bytes "abcd" with no zero, so dest must already end in one.
    std::memcpy(dest, cut.data(), std::min<std::size_t>(copied + 1, maxLength));
    return true;
}

bool SET_CODE_KEY(const char* sub, const char* name, const char* text, const char* passPhrase) {
    // The buffer is zero-filled, so the byte after the copied text is already the terminator that
    // length counts.
    std::array<unsigned char, kMaxBinary + 8> buffer{};
    // At most 1022 bytes of whole characters are copied; length adds one for the zero, so at most
    // 1023 plaintext bytes reach EncryptDecrypt.
    const std::size_t copied = vx::Utf8CopyChars(reinterpret_cast<char*>(buffer.data()),
                                                 kMaxCodedText + 1, Text(text), kMaxCodedText);
    auto length = static_cast<uint32_t>(copied + 1);
    // Encrypted before the store lock is taken, for the reason given in GET_CODE_KEY.
    if (!EncryptDecrypt(buffer.data(), &length, PassPhrase(passPhrase), true)) {
        return false;
    }
    const std::lock_guard lock(storeLock);
    // True only when the root exists and the write succeeds; a failed encryption has already
    // returned false without touching the store.
    return WriteValue(sub, name, REG_BINARY,
                      std::string_view(reinterpret_cast<const char*>(buffer.data()), length)) ==
           vx::kRegSuccess;
}

// Uses its own RegistryStore and takes no lock. After the null check, the first byte of a
// non-empty dest is cleared at once, so every later failure leaves an empty string there.
int GET_ANY_KEY(HKEY root, const char* path, const char* name, void* dest, uint32_t length,
                uint32_t type) {
    if (dest == nullptr) {
        return -1;
    }
    auto* out = static_cast<unsigned char*>(dest);
    if (length > 0) {
        out[0] = 0;
    }
    if (type != REG_SZ && type != REG_BINARY && type != REG_DWORD) {
        return -1;
    }
    // REG_SZ keeps one byte back for a terminator. Example: length 10 accepts stored data of at
    // most 9 bytes, including the value's own zero. The other types may fill all length bytes.
    const uint32_t offered = type == REG_SZ ? (length == 0 ? 0 : length - 1) : length;
    if (type == REG_SZ && length == 0) {
        return -1;
    }
    vx::RegValue value;
    // Data larger than the room offered fails outright instead of being cut. On success the rest
    // of dest is zeroed, and the return counts the stored bytes, including the terminator for
    // REG_SZ.
    if (vx::RegistryStore().GetValue(root, Text(path), Text(name), value) != vx::kRegSuccess ||
        value.data.size() > offered) {
        return -1;
    }
    std::memset(out, 0, length);
    std::memcpy(out, value.data.data(), value.data.size());
    return static_cast<int>(value.data.size());
}

int SET_ANY_KEY(HKEY root, const char* path, const char* name, const void* source, uint32_t length,
                uint32_t type) {
    if (type != REG_SZ && type != REG_BINARY && type != REG_DWORD) {
        return -1;
    }
    if (length > kMaxBinary || (length > 0 && source == nullptr)) {
        return -1;
    }
    // REG_SZ gets a zero appended and the return counts it: "abc" with length 3 returns 4.
    std::string data(static_cast<const char*>(source), length);
    if (type == REG_SZ) {
        data += '\0';
    }
    if (vx::RegistryStore().SetValue(root, Text(path), Text(name), type, data) != vx::kRegSuccess) {
        return -1;
    }
    return static_cast<int>(data.size());
}

// dest must hold 256 bytes: names of 256 bytes or more are refused, and shorter ones are copied
// with their zero. A null dest, an index past the end and a long name all give false.
bool ENUM_KEYS(HKEY root, const char* path, char* dest, uint32_t index) {
    constexpr std::size_t kNameBuffer = 256;
    std::string name;
    if (dest == nullptr ||
        vx::RegistryStore().EnumKey(root, Text(path), index, name) != vx::kRegSuccess ||
        name.size() >= kNameBuffer) {
        return false;
    }
    std::memcpy(dest, name.c_str(), name.size() + 1);
    return true;
}

uint32_t ENUM_VALUES(HKEY root, const char* path, char* dest, uint32_t destSize, uint32_t index) {
    constexpr std::size_t kNameChars = 256;
    vx::RegValue value;
    // Zero means the entry could not be used: a null dest, no entry at the index, a name needing
    // destSize bytes or 256 characters or more, or data that FitsStoreCapacity turns down.
    if (dest == nullptr ||
        vx::RegistryStore().EnumValue(root, Text(path), index, value) != vx::kRegSuccess ||
        value.name.size() >= destSize || vx::Utf8Length(value.name) >= kNameChars ||
        !vx::FitsStoreCapacity(value.type, value.data)) {
        return 0;
    }
    std::memcpy(dest, value.name.c_str(), value.name.size() + 1);
    return value.type;
}

// A created flag comes back true only for a subkey that did not exist before, so the initial
// values are written once, on the first run. A failed creation clears its flag.
int INIT_KEY() {
    bool userCreated = false;
    bool settingsCreated = false;
    {
        const std::lock_guard lock(initLock);
        const vx::RegistryStore& store = Store();
        store.CreateKey(HKEY_LOCAL_MACHINE, vx::kStoreRoot);
        if (store.CreateKey(HKEY_LOCAL_MACHINE, SubPath("User"), &userCreated) != vx::kRegSuccess) {
            userCreated = false;
        }
        store.CreateKey(HKEY_LOCAL_MACHINE, SubPath("Windows"));
        if (store.CreateKey(HKEY_LOCAL_MACHINE, SubPath("Settings"), &settingsCreated) !=
            vx::kRegSuccess) {
            settingsCreated = false;
        }
        store.CreateKey(HKEY_LOCAL_MACHINE, SubPath("Folders"));
    }
    // The initial values after the lock: a failing encryption shows a box that may wait for
    // the GUI thread, which may itself be waiting here.
    if (userCreated) {
        SET_CODE_KEY("User", "Administrator", vx::kAdministratorText, vx::kStorePassPhrase);
    }
    if (settingsCreated) {
        SET_CODE_KEY("Settings", "PINcode", "5827", vx::kStorePassPhrase);
        SET_INT_KEY("Settings", "ModemCom", 1);
        SET_INT_KEY("Settings", "RS_Com", 1);
    }
    // Paths of at most 1023 characters. An empty log path is replaced with Log.Txt in the VxHome
    // folder and stored, while empty error and rx paths stay empty and switch those files off.
    std::string logPath = vx::ReadSettingText("Folders", "LogTxt", "", kMaxText);
    const std::string errorPath = vx::ReadSettingText("Folders", "ErrorTxt", "", kMaxText);
    const std::string rxPath = vx::ReadSettingText("Folders", "QDQNQR", "", kMaxText);
    if (logPath.empty()) {
        logPath = (vx::VxHome() / "Log.Txt").string();
        SET_KEY("Folders", "LogTxt", logPath.c_str());
    }
    // Set before the Log call below, because nothing is written until the log has its files.
    vx::SetLogFiles(logPath, errorPath, rxPath);
    // A problem the store reports is written to the event log with code 0.
    if (const std::string problem = Store().Problem(); !problem.empty()) {
        Log(0, problem.c_str());
    }
    return 0;
}

namespace vx {

// Example: maxChars 1023 gives a 4093-byte buffer. A stored text that does not fit leaves the
// default, and the result is cut to maxChars characters.
std::string ReadSettingText(const char* sub, const char* name, const char* defaultText,
                            std::size_t maxChars) {
    // A limit in characters: up to four bytes each, and the zero.
    const std::size_t size = maxChars * 4 + 1;
    std::vector<char> buffer(size, '\0');
    GET_KEY(sub, name, defaultText, buffer.data(), static_cast<uint32_t>(size));
    // Guarantees a terminator for Utf8Cut whatever GET_KEY wrote.
    buffer.back() = '\0';
    return Utf8Cut(buffer.data(), maxChars);
}

} // namespace vx
