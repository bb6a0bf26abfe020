/*
 * Holds the model's language table: the fixed keys with their Polish defaults, then one OPR_nn
 * entry for each function number, named from the built-in operators where there is one. Beside the
 * table, texts_ keeps a std::string copy of each entry's text at the same index, and Refresh
 * rebuilds it after every bulk change. Load hands every entry to GetLangTxt, which overwrites the
 * entries in place. Get and Set find a key by a linear search. Words, OperatorNames, Header and
 * ApplyTo all read through Get, so a loaded language reaches the catalogue only when ApplyTo runs
 * after Load.
 */
#include "editor/model/model_texts.h"

#include "common/platform/utf8.h"

#include <cstdio>
#include <cstring>

namespace vx {
namespace {

// One built-in key and its default text, both string literals.
struct DefaultText {
    const char* key;
    const char* text;
};

// Section VXprog_prg: the texts the model itself uses, with their Polish defaults.
constexpr DefaultText kDefaults[] = {
    {"HDR_00", ""},
    {"HDR_01", ""},
    {"HDR_10", "etykieta"},
    {"HDR_11", ""},
    {"HDR_20", "jeżeli"},
    {"HDR_21", ""},
    {"HDR_30", "wykonaj"},
    {"HDR_31", "działanie"},
    {"HDR_40", "pobierz"},
    {"HDR_41", "X"},
    {"HDR_50", "pobierz"},
    {"HDR_51", "Y"},
    {"HDR_60", "zapisz"},
    {"HDR_61", "wynik"},
    {"HDR_70", "gdy"},
    {"HDR_71", "błąd"},
    {"HDR_80", "komentarz"},
    {"HDR_81", ""},
    {"INF_V0", "UWAGA!"},
    {"INF_V1", "Błąd w programie"},
    {"INF_V2", "uniemożliwia"},
    {"INF_V3", "zapis na dysku"},
    {"INF_V4", "transmisję do modułu"},
    {"INF_LN", "Wiersz"},
    {"INF_NF", "brak nazwy funkcji"},
    {"INF_IF", "nieznana funkcja"},
    {"INF_IL", "nieznana etykieta"},
    {"INF_IC", "niedozwolony warunek"},
    {"INF_P1", "niedozwolony parametr 1"},
    {"INF_P2", "niedozwolony parametr 2"},
    {"INF_IR", "niedozwolony wynik"},
    {"INF_IE", "niedozwolony wskaźnik błędu"},
    {"INF_AL", "niejednoznaczna etykieta"},
    {"ALWAYS", "Zawsze"},
    {"NEVER_", "Nigdy"},
    {"TRUE__", "Prawda"},
    {"FALSE_", "Fałsz"},
};

// Limit in characters that FillLangEntry applies to both the key and the text, on top of the size
// of the destination buffer.
constexpr std::size_t kTextMaxChars = 47;
// Header accepts grid columns 0 to 8 only.
constexpr int kHeaderColumns = 9;

// Key of a function number with two digits, for example 7 gives "OPR_07" and 17 gives "OPR_17".
std::string OperatorKey(int number) {
    char key[8];
    std::snprintf(key, sizeof key, "OPR_%02d", number);
    return key;
}

// Static, so that Get and Header can return a reference that outlives the call when no text
// matches.
const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

} // namespace

// Zeroing the whole record first means no bytes from an earlier key or text survive past the newly
// copied ones.
void FillLangEntry(TLangEntry& entry, std::string_view key, std::string_view text) {
    std::memset(&entry, 0, sizeof entry);
    Utf8CopyChars(entry.Key, sizeof entry.Key, key, kTextMaxChars);
    if (!text.empty()) { // the zeroed field already is the empty text
        Utf8CopyChars(entry.Text, sizeof entry.Text, text, kTextMaxChars);
    }
}

// The table order is the kDefaults entries, then OPR_01 upward; function numbers above
// kBuiltinCount get an empty name. The builtins are indexed from 0, hence number - 1.
ModelTexts::ModelTexts() {
    const auto& builtins = BuiltinOperators();
    entries_.resize(std::size(kDefaults) + kFunctionCount);
    std::size_t i = 0;
    for (const auto& text : kDefaults) {
        FillLangEntry(entries_[i++], text.key, text.text);
    }
    for (int number = 1; number <= kFunctionCount; ++number) {
        const std::string_view name =
            number <= kBuiltinCount
                ? std::string_view(builtins[static_cast<std::size_t>(number - 1)].name)
                : std::string_view();
        FillLangEntry(entries_[i++], OperatorKey(number), name);
    }
    // Without this, Get would read an empty texts_ while entries_ already holds the defaults.
    Refresh();
}

// GetLangTxt takes a null-terminated array of entry pointers, which is why one extra slot is
// reserved. It writes into the entries directly, so Refresh runs whatever it returns.
int ModelTexts::Load(const char* fileName, TLangFont* font) {
    std::vector<TLangEntry*> list;
    list.reserve(entries_.size() + 1);
    for (auto& entry : entries_) {
        list.push_back(&entry);
    }
    list.push_back(nullptr);
    const int taken = GetLangTxt(list.data(), kModelTextSection, fileName, font);
    Refresh();
    return taken;
}

// strnlen is bounded by the field size, so a text that fills its field with no terminating zero is
// still read within the record.
void ModelTexts::Refresh() {
    texts_.clear();
    texts_.reserve(entries_.size());
    for (const auto& entry : entries_) {
        texts_.emplace_back(entry.Text, strnlen(entry.Text, sizeof entry.Text));
    }
}

// Compares the key with each entry's key up to its terminating zero; the first match wins, and the
// same index picks the copy in texts_.
const std::string& ModelTexts::Get(std::string_view key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (key == std::string_view(entries_[i].Key)) {
            return texts_[i];
        }
    }
    return EmptyText();
}

// Rewrites the entry through FillLangEntry, which cuts the text, then copies the cut text into
// texts_ so the two vectors agree. An unknown key changes nothing.
bool ModelTexts::Set(std::string_view key, std::string_view text) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (key == std::string_view(entries_[i].Key)) {
            FillLangEntry(entries_[i], key, text);
            texts_[i] = entries_[i].Text;
            return true;
        }
    }
    return false;
}

// Each word starts from the ConstantWords default and is replaced only by a non-empty language
// text, cut to 15 characters.
ConstantWords ModelTexts::Words() const {
    // An empty word would make every empty condition or parameter a constant, so an empty
    // language text keeps the default.
    ConstantWords words;
    const auto take = [this](std::string& word, std::string_view key) {
        const std::string& text = Get(key);
        if (!text.empty()) {
            word = Utf8Cut(text, 15);
        }
    };
    take(words.always, "ALWAYS");
    take(words.never, "NEVER_");
    take(words.truth, "TRUE__");
    take(words.falsity, "FALSE_");
    return words;
}

// One name per function number, in order; a number with no text gives an empty string.
std::vector<std::string> ModelTexts::OperatorNames() const {
    std::vector<std::string> names;
    names.reserve(kFunctionCount);
    for (int number = 1; number <= kFunctionCount; ++number) {
        names.push_back(Get(OperatorKey(number)));
    }
    return names;
}

const std::string& ModelTexts::Header(int column, int line) const {
    if (column < 0 || column >= kHeaderColumns || line < 0 || line > 1) {
        return EmptyText();
    }
    const std::string key = "HDR_" + std::to_string(column) + std::to_string(line);
    return Get(key);
}

// The operator names go to the function catalogue and the constant words to the catalogues' words,
// both taken from the current table.
void ModelTexts::ApplyTo(Catalogues& catalogues) const {
    catalogues.functions.ApplyLanguageNames(OperatorNames());
    catalogues.words = Words();
}

std::vector<std::string> ModelTexts::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_) {
        keys.emplace_back(entry.Key);
    }
    return keys;
}

// Always four lines; only the last depends on whether the program is going to the module or to
// disk.
std::vector<std::string> ValidationReportLines(const ModelTexts& texts, bool toModule) {
    return {texts.Get("INF_V0"), texts.Get("INF_V1"), texts.Get("INF_V2"),
            texts.Get(toModule ? "INF_V4" : "INF_V3")};
}

} // namespace vx
