#pragma once

#include "common/services/language.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// A key and its Polish default, as the window's texts are listed in code.
struct LangDefault {
    const char* key;
    const char* text;
};

// One section of a language file: the table of entries GetLangTxt fills, kept with its
// defaults so that a missing file leaves the Polish texts in place.
class LangSection {
public:
    LangSection(const char* section, std::span<const LangDefault> defaults);
    LangSection(const LangSection&) = delete;
    LangSection& operator=(const LangSection&) = delete;

    // Reads the section from the language file; returns GetLangTxt's result.
    int Load(const char* fileName, TLangFont* font);
    // The text of a key; empty when the key is not in the table.
    std::string Text(std::string_view key) const;
    // The text of a key into `text`; false when the key is not in the table.
    bool Find(std::string_view key, std::string& text) const;
    const std::string& Name() const { return section_; }
    size_t Size() const { return entries_.size(); }

private:
    std::string section_;
    std::vector<TLangEntry> entries_;
    std::vector<TLangEntry*> pointers_;
};

// The editor window's texts, section by section.
std::span<const LangDefault> PrgDefaults();
std::span<const LangDefault> ErrDefaults();
std::span<const LangDefault> MnuDefaults();
std::span<const LangDefault> BtnDefaults();

inline constexpr const char* kEditorLanguageFile = "VXprog.VXl";

} // namespace vx
