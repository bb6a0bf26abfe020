#pragma once

#include "common/platform/registry_store.h"
#include "common/vx0_export.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The settings store: named values below HKEY_LOCAL_MACHINE\SOFTWARE\Tarvelon\VXconfig.
// `sub` is a subkey below the root (null or "" is the root itself), `name` a value name
// (null is the unnamed value). Reads put the caller's default in place first and replace it
// only with a value read completely and of the expected kind.

// Creates the root and its subkeys User, Windows, Settings and Folders with their initial
// values, reads the three log file paths from Folders and hands them to the log.
VX0_API int INIT_KEY();

// Texts (REG_SZ, at most 1023 characters stored). The value is copied only when it fits
// destSize bytes with its terminating zero. Status 0, or the store's error for the root.
VX0_API long GET_KEY(const char* sub, const char* name, const char* defaultText, char* dest,
                     uint32_t destSize);
VX0_API long SET_KEY(const char* sub, const char* name, const char* text);

// Integers, stored as decimal text.
VX0_API int GET_INT_KEY(const char* sub, const char* name, int defaultValue);
VX0_API void SET_INT_KEY(const char* sub, const char* name, int value);

// Floats, stored as text with exactly eight decimals and the locale's decimal separator;
// either '.' or ',' is accepted when reading. The result has single precision.
VX0_API float GET_FLOAT_KEY(const char* sub, const char* name, double defaultValue);
VX0_API void SET_FLOAT_KEY(const char* sub, const char* name, double value);

// Binary values of 1 to 1024 bytes. GET_BIN_KEY fills `length` bytes; bytes past the stored
// length are zero. SET_BIN_KEY with length 0 stores nothing but creates the subkey.
VX0_API bool GET_BIN_KEY(const char* sub, const char* name, void* dest, uint32_t length);
VX0_API long SET_BIN_KEY(const char* sub, const char* name, const void* source, uint32_t length);

// Encrypted texts (binary ciphertext of the text and its zero, at most 1022 bytes of text).
// GET_CODE_KEY writes at most maxLength bytes: the text cut to maxLength bytes of whole
// characters, then its zero when that still fits. A text of exactly maxLength bytes comes
// without its zero, so callers pass a zeroed destination of maxLength + 1 bytes. Plaintext
// that is not UTF-8 (written by the old platform) is read as Windows-1250.
VX0_API bool GET_CODE_KEY(const char* sub, const char* name, const char* defaultText, char* dest,
                          uint32_t maxLength, const char* passPhrase);
VX0_API bool SET_CODE_KEY(const char* sub, const char* name, const char* text,
                          const char* passPhrase);

// Any root and full path; types REG_SZ, REG_BINARY, REG_DWORD. Bytes read or written
// (strings count their terminating zero), or -1. Reads never create a key.
VX0_API int GET_ANY_KEY(HKEY root, const char* path, const char* name, void* dest, uint32_t length,
                        uint32_t type);
VX0_API int SET_ANY_KEY(HKEY root, const char* path, const char* name, const void* source,
                        uint32_t length, uint32_t type);

// Name of the subkey at the index into dest (256 bytes); false past the end.
VX0_API bool ENUM_KEYS(HKEY root, const char* path, char* dest, uint32_t index);
// Name of the value at the index into dest when it fits destSize; its type, else 0.
VX0_API uint32_t ENUM_VALUES(HKEY root, const char* path, char* dest, uint32_t destSize,
                             uint32_t index);

// Object form of the named-value functions, for callers that prefer one.
class VX0_API TKey {
public:
    int Init();
    long Get(const char* sub, const char* name, const char* defaultText, char* dest,
             uint32_t destSize);
    long Set(const char* sub, const char* name, const char* text);
    int GetInt(const char* sub, const char* name, int defaultValue);
    void SetInt(const char* sub, const char* name, int value);
    bool GetCode(const char* sub, const char* name, const char* defaultText, char* dest,
                 uint32_t maxLength, const char* passPhrase);
    bool SetCode(const char* sub, const char* name, const char* text, const char* passPhrase);
};

namespace vx {

// A text value read whole up to maxChars characters (through a buffer of four bytes per
// character); the default when missing or longer.
VX0_API std::string ReadSettingText(const char* sub, const char* name, const char* defaultText,
                                    std::size_t maxChars);

// Path of the store's root below HKEY_LOCAL_MACHINE.
inline constexpr const char* kStoreRoot = "SOFTWARE\\Tarvelon\\VXconfig";
// Pass phrase of the coded values that the system itself keeps.
inline constexpr const char* kStorePassPhrase = "q7d4m1x";
// Plaintext of the User\Administrator entry written by INIT_KEY.
inline constexpr const char* kAdministratorText = "A";

} // namespace vx
