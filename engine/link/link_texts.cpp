/*
 * Holds the 13 link texts as language entries. The constructor fills them from the built-in
 * defaults, Load lets the language service overwrite them from its section, and Get returns one by
 * its position in the Text enum.
 */
#include "engine/link/link_texts.h"

#include <cstring>

namespace vx::link {

namespace {

struct Default {
    const char* key;
    const char* text;
};

constexpr Default Defaults[] = {
    {"INF_10", "Ustalanie parametrów transmisji"},
    {"INF_11", "Żądanie rozłączenia"},
    {"INF_12", "Zalogowanie w PPP"},
    {"INF_13", "Aktywny PPP"},
    {"INF_14", "Wylogowanie z PPP"},
    {"INF_15", "W sieci GSM"},
    {"INF_20", "Odebrano potwierdzenie PINGa"},
    {"INF_21", "Wysłano potwierdzenie PINGa"},
    {"INF_22", "#"},
    {"INF_23", "Złe dane headera"},
    {"INF_24", "Nieprawidłowe dane"},
    {"INF_25", "Ramka odrzucona"},
    {"INF_26", "wyslanie PINGa"},
};

// Each Text value indexes both this table and fEntries, so the order here must match the enum.
static_assert(std::size(Defaults) == 13);

} // namespace

LinkTexts::LinkTexts() {
    for (size_t i = 0; i < fEntries.size(); ++i) {
        // Copying at most size minus one bytes into zero-initialised entries leaves every key and
        // text terminated.
        std::strncpy(fEntries[i].Key, Defaults[i].key, sizeof fEntries[i].Key - 1);
        std::strncpy(fEntries[i].Text, Defaults[i].text, sizeof fEntries[i].Text - 1);
    }
}

void LinkTexts::Load() {
    // The extra slot stays null and ends the list.
    TLangEntry* list[std::size(Defaults) + 1] = {};
    for (size_t i = 0; i < fEntries.size(); ++i) {
        list[i] = &fEntries[i];
    }
    GetLangTxt(list, "VX_Ppp", "VXdll.VXl", nullptr);
}

std::string LinkTexts::Get(Text text) const {
    const TLangEntry& entry = fEntries[size_t(text)];
    // strnlen bounds the read in case a loaded text fills the whole buffer.
    return std::string(entry.Text, strnlen(entry.Text, sizeof entry.Text));
}

} // namespace vx::link
