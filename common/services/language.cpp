/*
 * Loads a window's texts in one language from an INI-style language file and remembers, per user,
 * which language was chosen. GetLangTxt finds the file and picks a language number. It tries the
 * user's stored choice first, then the file's [Language] Set value, then a match of the user's
 * language name against the numbered [Language] entries. It then stores that number and copies
 * field n-1 of each keyed line into the entries. DefLangs and its helpers store a choice by name
 * for every language file of one or more folders, without loading texts; the word and locale
 * tables turn the environment's locale into that name.
 */
#include "common/services/language.h"

#include "common/platform/ini_file.h"
#include "common/platform/paths.h"
#include "common/platform/registry_store.h"
#include "common/platform/utf8.h"
#include "common/services/language_field.h"
#include "common/services/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Section listing the languages as entries 1, 2, 3 and so on, each "name;font;charset;size"; its
// Set key gives the shipped choice, where 0 means matching the user's language name.
constexpr const char* kLanguageSection = "Language";
constexpr const char* kSetKey = "Set";
// Per-user choices, one value per language file name.
constexpr const char* kChoiceKey = "SOFTWARE\\Tarvelon\\VXconfig\\Language";
// Longest texts the profile reads return (their buffer sizes less the zero).
constexpr std::size_t kSetChars = 31;
constexpr std::size_t kLineChars = 1023;
// Longest language name kept in the store.
constexpr std::size_t kNameChars = 253;

// Pairs a language word with every identifier LanguageWord maps to it; an identifier listed under
// two words would resolve to the earlier one.
struct LanguageWordIds {
    const char* word;
    std::initializer_list<uint16_t> ids;
};

// First words of the names of the platform's language identifiers.
const LanguageWordIds kLanguageWords[] = {
    {"Language", {0x0000}},
    {"Process", {0x0400}},
    {"Arabic",
     {0x0401, 0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01,
      0x3001, 0x3401, 0x3801, 0x3C01, 0x4001}},
    {"Bulgarian", {0x0402}},
    {"Catalan", {0x0403}},
    {"Chinese", {0x0404, 0x0804, 0x0C04, 0x1004}},
    {"Czech", {0x0405}},
    {"Danish", {0x0406}},
    {"German", {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}},
    {"Greek", {0x0408}},
    {"English",
     {0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2409, 0x2809, 0x2C09}},
    {"Spanish", {0x040A, 0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A,
                 0x2C0A, 0x300A, 0x340A, 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A}},
    {"Finnish", {0x040B}},
    {"French", {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C}},
    {"Hebrew", {0x040D}},
    {"Hungarian", {0x040E}},
    {"Icelandic", {0x040F}},
    {"Italian", {0x0410, 0x0810}},
    {"Japanese", {0x0411}},
    {"Korean", {0x0412, 0x0812}},
    {"Dutch", {0x0413, 0x0813}},
    {"Norwegian", {0x0414, 0x0814}},
    {"Polish", {0x0415}},
    {"Portuguese", {0x0416, 0x0816}},
    {"Romanian", {0x0418}},
    {"Russian", {0x0419}},
    {"Croatian", {0x041A}},
    {"Serbian", {0x0C1A, 0x081A}},
    {"Slovak", {0x041B}},
    {"Albanian", {0x041C}},
    {"Swedish", {0x041D, 0x081D}},
    {"Thai", {0x041E}},
    {"Turkish", {0x041F}},
    {"Indonesian", {0x0421}},
    {"Ukrainian", {0x0422}},
    {"Belarusian", {0x0423}},
    {"Slovenian", {0x0424}},
    {"Estonian", {0x0425}},
    {"Latvian", {0x0426}},
    {"Lithuanian", {0x0427}},
    {"Farsi", {0x0429}},
    {"Basque", {0x042D}},
    {"Afrikaans", {0x0436}},
    {"Faeroese", {0x0438}},
};

// One locale code and the single identifier it yields; locale names are cut to this code before
// lookup, so every region of a code gets the same identifier.
struct LocaleLanguage {
    const char* code; // ISO 639-1 (and the older codes still met in locale names)
    uint16_t id;
};

const LocaleLanguage kLocaleLanguages[] = {
    {"ar", 0x0401}, {"bg", 0x0402}, {"ca", 0x0403}, {"zh", 0x0804}, {"cs", 0x0405}, {"da", 0x0406},
    {"de", 0x0407}, {"el", 0x0408}, {"en", 0x0409}, {"es", 0x0C0A}, {"fi", 0x040B}, {"fr", 0x040C},
    {"he", 0x040D}, {"iw", 0x040D}, {"hu", 0x040E}, {"is", 0x040F}, {"it", 0x0410}, {"ja", 0x0411},
    {"ko", 0x0412}, {"nl", 0x0413}, {"no", 0x0414}, {"nb", 0x0414}, {"nn", 0x0814}, {"pl", 0x0415},
    {"pt", 0x0816}, {"ro", 0x0418}, {"ru", 0x0419}, {"hr", 0x041A}, {"sr", 0x0C1A}, {"sk", 0x041B},
    {"sq", 0x041C}, {"sv", 0x041D}, {"th", 0x041E}, {"tr", 0x041F}, {"id", 0x0421}, {"in", 0x0421},
    {"uk", 0x0422}, {"be", 0x0423}, {"sl", 0x0424}, {"et", 0x0425}, {"lv", 0x0426}, {"lt", 0x0427},
    {"fa", 0x0429}, {"eu", 0x042D}, {"af", 0x0436}, {"fo", 0x0438},
};

// Returned for any locale that is unset or not in kLocaleLanguages; LanguageWord gives an empty
// word for it.
constexpr uint16_t kUnknownLanguage = 0xFFFF;

// atoi: optional sign and leading digits; anything else (or too large) is 0.
long long LeadingInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    // Stops at the first non-digit and gives up once the value passes 2147483647: "12abc" gives
    // 12, "-7" gives -7, " 5" gives 0, and both "99999999999" and "-2147483648" give 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x7FFFFFFF) {
            return 0;
        }
    }
    return negative ? -value : value;
}

// Where a language file is read from: VX_LANG_DIR alone when set, else the program folder,
// else ../share/vx/ of an installed build. The program folder's path when none holds it.
fs::path LanguageFilePath(const std::string& fileName) {
    if (const char* folder = std::getenv("VX_LANG_DIR"); folder != nullptr && *folder != '\0') {
        return fs::path(folder) / fileName;
    }
    const fs::path programFolder = vx::ProgramFolder();
    const fs::path besideProgram = programFolder / fileName;
    const fs::path installed = programFolder / ".." / "share" / "vx" / fileName;
    std::error_code ec;
    // The installed copy is taken only when the program folder lacks the file; the error_code
    // overloads keep a missing or unreadable path from throwing.
    if (!fs::is_regular_file(besideProgram, ec) && fs::is_regular_file(installed, ec)) {
        return installed;
    }
    return besideProgram;
}

// The language name chosen in the store, else the word of the user's language.
std::string WantedLanguageName() {
    // Read by characters: a name of Polish letters takes two bytes for each.
    const std::string name = vx::ReadSettingText(nullptr, nullptr, "", kNameChars + 1);
    // A stored name of 0 or more than 253 characters gives way to the word of the locale, e.g.
    // LANG=pl_PL.UTF-8 alone gives "Polish".
    const std::size_t length = vx::Utf8Length(name);
    if (length >= 1 && length <= kNameChars) {
        return name;
    }
    return vx::LanguageWord(vx::UserDefaultLanguageId());
}

// True when the folder path contains BUILDER\EXE or BUILDER/EXE in any letter case; GetLangTxt
// then stores no choice.
bool IsDevelopmentFolder(const std::string& folder) {
    std::string upper = folder;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find("BUILDER\\EXE") != std::string::npos ||
           upper.find("BUILDER/EXE") != std::string::npos;
}

// Splits at every ';' with no escape handling: "a;;b" gives "a", "", "b", and text without ';'
// gives one field, so field 0 always exists.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t semicolon = text.find(';');
        fields.push_back(text.substr(0, semicolon));
        if (semicolon == std::string_view::npos) {
            return fields;
        }
        text.remove_prefix(semicolon + 1);
    }
}

// The language chosen for a language file is kept per user in the settings store, never in
// the file: the program folder is not the user's to write, and one user's choice must not
// change what another user (or another test run) sees.
std::string ChoiceValueName(const fs::path& file) {
    // Only the file name is used, so files of the same name in different folders share one stored
    // choice.
    return file.filename().string();
}

// The number kept for the file; nothing when the user has not chosen yet.
std::optional<std::string> UserChoice(const fs::path& file) {
    // A missing value, a failed read or a value that is not a string all count as no choice; the
    // stored text is cut at its first zero and to 31 characters.
    vx::RegValue value;
    if (vx::RegistryStore().GetValue(HKEY_CURRENT_USER, kChoiceKey, ChoiceValueName(file), value) !=
            vx::kRegSuccess ||
        value.type != REG_SZ) {
        return std::nullopt;
    }
    return vx::Utf8Cut(value.data.substr(0, value.data.find('\0')), kSetChars);
}

void KeepUserChoice(const fs::path& file, long long n) {
    const std::string text = std::to_string(n);
    // Writes only when the stored text differs, so repeated GetLangTxt calls do not rewrite an
    // unchanged choice.
    if (UserChoice(file) != text) {
        // A store that cannot be written only loses the remembered choice.
        vx::RegistryStore().SetValue(HKEY_CURRENT_USER, kChoiceKey, ChoiceValueName(file), REG_SZ,
                                     text + '\0');
    }
}

// Chooses the named language for one file: the last entry of that name wins.
void SetFileLanguage(const fs::path& file, const std::string& languageName) {
    const vx::IniDocument document = vx::IniFile(file).Load();
    long long chosen = 0;
    for (long long k = 1;; ++k) {
        const std::string entry =
            vx::Utf8Cut(document.ReadString(kLanguageSection, std::to_string(k), ""), kLineChars);
        if (entry.empty()) {
            break;
        }
        // Here the whole text before the first ';' is compared with the name, while GetLangTxt
        // compares only as many leading characters as the name has: for "English", an entry
        // "English (UK);..." can be chosen by GetLangTxt's search but never here.
        if (vx::EqualsNoCase(std::string_view(entry).substr(0, entry.find(';')), languageName)) {
            chosen = k;
        }
    }
    // A name matching no entry leaves the stored choice as it was.
    if (chosen != 0) {
        KeepUserChoice(file, chosen);
    }
}

bool HasLanguageExtension(const fs::path& file) {
    return vx::EqualsNoCase(file.extension().string(), ".VXl");
}

void SetFolderLanguage(const fs::path& folder, const std::string& languageName) {
    std::error_code ec;
    // One error_code serves both the directory walk and each entry's check, so a failure in either
    // ends the walk quietly.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && HasLanguageExtension(it->path())) {
            SetFileLanguage(it->path(), languageName);
        }
    }
}

} // namespace

int GetLangTxt(TLangEntry** entries, const char* section, const char* fileName, TLangFont* font) {
    // A null section or file name returns 0 before any file is read.
    if (section == nullptr || fileName == nullptr) {
        return 0;
    }
    const fs::path file = LanguageFilePath(fileName);
    const vx::IniDocument document = vx::IniFile(file).Load();

    const auto languageEntry = [&](long long k) {
        return vx::Utf8Cut(document.ReadString(kLanguageSection, std::to_string(k), ""),
                           kLineChars);
    };
    // The user's own choice first, while the file has that language; the file's Set is the
    // choice it ships with.
    long long n = LeadingInteger(UserChoice(file).value_or("0"));
    // A stored number that is 0, negative or unparsable skips the stored choice, and so does a
    // number the file has no entry for; both fall through to Set.
    std::string entry = n > 0 ? languageEntry(n) : std::string();
    if (entry.empty()) {
        const std::string setText =
            vx::Utf8Cut(document.Find(kLanguageSection, kSetKey).value_or("0"), kSetChars);
        // A Set key that is present but empty ends the call with 0; a missing key reads as "0" and
        // so leads to the match by name.
        if (setText.empty()) {
            return 0;
        }
        n = LeadingInteger(setText);
        if (n == 0) {
            const std::string name = WantedLanguageName();
            const std::size_t nameChars = vx::Utf8Length(name);
            n = 2; // no entry starts with the name
            // The first entry whose leading characters, as many as the name has, equal the name
            // wins: with entries 1 "English;...", 2 "German;...", 3 "Polish;..." and the name
            // "Polish", n becomes 3.
            for (long long k = 1;; ++k) {
                const std::string candidate = languageEntry(k);
                if (candidate.empty()) {
                    break;
                }
                if (vx::EqualsNoCase(vx::Utf8Cut(candidate, nameChars), name)) {
                    n = k;
                    break;
                }
            }
        }
        // A negative Set ends the call with 0; a Set beyond the last entry fails at the next
        // check.
        if (n < 0) {
            return 0;
        }
        entry = languageEntry(n);
        if (entry.empty()) {
            return 0;
        }
    }
    // The number settled on, whether from the store, Set or the name match, is stored for the user
    // and read first next time, so a later change of the file's Set no longer applies to that
    // user.
    if (!IsDevelopmentFolder(vx::ProgramFolder())) {
        KeepUserChoice(file, n);
    }

    if (font != nullptr) {
        const std::vector<std::string_view> fields = SplitFields(entry);
        const auto field = [&](std::size_t i) {
            return i < fields.size() ? fields[i] : std::string_view();
        };
        // Fields 1 to 3 of the entry are font name, charset and size; each number keeps only its
        // low 8 bits, so 300 becomes 44, and a 0 or missing field leaves the font's value
        // unchanged.
        const int charset = static_cast<int>(LeadingInteger(field(2)) & 0xFF);
        const int size = static_cast<int>(LeadingInteger(field(3)) & 0xFF);
        if (!field(1).empty()) {
            font->Name = std::string(field(1));
        }
        if (charset != 0) {
            font->Charset = charset;
        }
        if (size != 0) {
            font->Size = size;
        }
    }

    // The list ends at its first null pointer, and a null list changes nothing; a key is read only
    // up to its 48 bytes even without a terminating zero.
    for (TLangEntry** slot = entries; slot != nullptr && *slot != nullptr; ++slot) {
        TLangEntry& item = **slot;
        const std::string_view key(item.Key, strnlen(item.Key, sizeof item.Key));
        const std::string line = vx::Utf8Cut(document.ReadString(section, key, ""), kLineChars);
        // Language n takes field n-1 of each line, so language 1 is the first field; a missing key
        // or a line with fewer fields leaves the text empty.
        vx::LanguageField(line, n - 1, item.Text);
    }
    return 1;
}

bool GetProgramPath(char* dest) {
    if (dest == nullptr) {
        return false;
    }
    const std::string folder = vx::ProgramFolder();
    // More than 255 bytes would not fit a 256-byte buffer with its zero, so that case empties dest
    // and returns false.
    if (folder.empty() || folder.size() > 255) {
        dest[0] = '\0';
        return false;
    }
    // Copies the terminating zero too.
    std::memcpy(dest, folder.c_str(), folder.size() + 1);
    return true;
}

void DefLangs(bool allFolders, const char* languageName) {
    const bool nameGiven = languageName != nullptr && *languageName != '\0';
    char mark[255] = {};
    GET_KEY("Settings", nullptr, "", mark, sizeof mark);
    // Once a current-folder call has written the Settings mark, later calls without a name do
    // nothing.
    if (mark[0] != '\0' && !nameGiven) {
        return;
    }
    std::string name;
    if (nameGiven) {
        name = languageName;
    } else {
        // The stored name is taken as read, without WantedLanguageName's length check or its
        // fallback to the locale.
        name = vx::ReadSettingText(nullptr, nullptr, "", kNameChars);
    }
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    if (ec) {
        return;
    }
    if (!allFolders) {
        SetFolderLanguage(current, name);
        // The mark is written only on this path, never after the all-folders walk.
        SET_KEY("Settings", nullptr, "*");
        return;
    }
    const fs::path parent = current.parent_path();
    // Every directory in the parent is changed, the current folder included; an error from the
    // listing or from any check ends the walk.
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) {
            SetFolderLanguage(it->path(), name);
        }
    }
}

namespace vx {

std::string LanguageWord(uint16_t languageId) {
    // A linear search in table order; an identifier in no list gives an empty word.
    for (const auto& word : kLanguageWords) {
        if (std::find(word.ids.begin(), word.ids.end(), languageId) != word.ids.end()) {
            return word.word;
        }
    }
    return {};
}

uint16_t LanguageIdOfLocale(const std::string& locale) {
    std::string code;
    // The code is the text before the first '_', '.', '@' or '-', lowercased: "en_GB.UTF-8" and
    // "EN-us" both give "en", and "pt_BR" gives the identifier listed for "pt".
    for (char c : locale) {
        if (c == '_' || c == '.' || c == '@' || c == '-') {
            break;
        }
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const auto& language : kLocaleLanguages) {
        if (code == language.code) {
            return language.id;
        }
    }
    return kUnknownLanguage;
}

uint16_t UserDefaultLanguageId() {
    // The first non-empty variable decides even when its locale is unknown: LC_ALL=C with
    // LANG=pl_PL gives kUnknownLanguage rather than Polish's identifier.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return LanguageIdOfLocale(value);
        }
    }
    return kUnknownLanguage;
}

} // namespace vx
