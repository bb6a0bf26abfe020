#pragma once

#include "common/vx0_export.h"

#include <cstdint>
#include <string>

// One text of a window's language table: the key and its text (default filled in by the
// caller), both zero-terminated. A text holds at most 47 characters that fit the field.
struct TLangEntry {
    char Key[48];
    char Text[48];
};

// The window font a language asks for; empty name and 0 leave a field unchanged.
struct TLangFont {
    std::string Name;
    int Charset = 0;
    int Size = 0;
};

// Replaces the texts of the null-terminated entry list with those of the chosen language
// from the section of the language file (file name without folder). Returns 1 when the
// texts were taken from the file, 0 when the file or the chosen language is missing (the
// entries and the font are then left alone).
// Language files are looked up in the program folder, then in ../share/vx/ beside it.
// The environment variable VX_LANG_DIR, when set, names the only folder searched.
VX0_API int GetLangTxt(TLangEntry** entries, const char* section, const char* fileName,
                       TLangFont* font);

// The folder of the running program with a trailing '/' into dest (at least 256 bytes).
// False (and an empty text) when it cannot be found or does not fit.
VX0_API bool GetProgramPath(char* dest);

// Chooses the language in the *.VXl files of the current folder (allFolders false, then
// marks the settings) or of every folder beside the current one (allFolders true). A null
// or empty name takes the language name from the settings store.
VX0_API void DefLangs(bool allFolders, const char* languageName);

namespace vx {

// The word naming a platform language identifier ("Polish" for 0x0415); empty if unknown.
VX0_API std::string LanguageWord(uint16_t languageId);

// The language identifier of an ISO 639 code or locale name ("pl", "en_GB.UTF-8"); 0xFFFF
// when unknown. "C" and "POSIX" name no language, so the file's first language is taken.
VX0_API uint16_t LanguageIdOfLocale(const std::string& locale);

// The user's language from LC_ALL, LC_MESSAGES and LANG (the first that is set).
VX0_API uint16_t UserDefaultLanguageId();

} // namespace vx
