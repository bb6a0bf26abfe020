#pragma once

// Language texts of the program model: the column headers, the function names OPR_01 ..
// OPR_64, the constant words and the validation words, all from section "VXprog_prg" of
// "VXprog.VXl" with their Polish defaults. The editor and vxcli load them the same way.

#include "common/services/language.h"
#include "editor/model/catalogue.h"

#include <string>
#include <string_view>
#include <vector>

namespace vx {

inline constexpr const char* kModelTextSection = "VXprog_prg";
inline constexpr const char* kModelLanguageFile = "VXprog.VXl";

// Sets a language table entry to the key and the text, each cut to 47 characters.
void FillLangEntry(TLangEntry& entry, std::string_view key, std::string_view text);

class ModelTexts {
public:
    // The Polish defaults.
    ModelTexts();

    // Replaces the texts with those of the chosen language through GetLangTxt (section
    // VXprog_prg of `fileName`). Returns GetLangTxt's result: 1 when the texts came from
    // the file, 0 when the defaults stay.
    int Load(const char* fileName = kModelLanguageFile, TLangFont* font = nullptr);

    // Text of a key ("INF_LN", "HDR_30", "OPR_17" ...); empty for a key not in the table.
    const std::string& Get(std::string_view key) const;
    // Sets a text (tests, tools); false for a key not in the table. Cut to 47 characters.
    bool Set(std::string_view key, std::string_view text);

    // ALWAYS, NEVER_, TRUE__, FALSE_ cut to 15 characters.
    ConstantWords Words() const;
    // The texts of OPR_01 .. OPR_64 in order.
    std::vector<std::string> OperatorNames() const;
    // Header text of grid column 0..8, line 0 (upper, HDR_c0) or 1 (lower, HDR_c1).
    const std::string& Header(int column, int line) const;

    // The language step of the model: function names into the catalogue (and its
    // Functions list refilled), constant words into the notation.
    void ApplyTo(Catalogues& catalogues) const;

    // Keys of the table in order.
    std::vector<std::string> Keys() const;
    // The table itself (key and text records), for callers that load it elsewhere.
    const std::vector<TLangEntry>& Entries() const { return entries_; }

private:
    void Refresh();

    std::vector<TLangEntry> entries_;
    std::vector<std::string> texts_; // UTF-8 copies of the entries' texts
};

// Validation report lines shown above the message: "UWAGA!", "Błąd w programie",
// "uniemożliwia", then "zapis na dysku" (disk) or "transmisję do modułu" (module).
std::vector<std::string> ValidationReportLines(const ModelTexts& texts, bool toModule);

} // namespace vx
