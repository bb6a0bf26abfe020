/*
 * Holds the modem thread's status texts. Built-in defaults are keyed by INF_ codes, Load may
 * replace them through the language service, and Text looks them up by key. Before Load runs, Text
 * returns the defaults.
 */
#include "engine/modem/modem_texts.h"

#include "common/platform/utf8.h"
#include "common/services/language.h"

#include <cstring>
#include <iterator>

namespace vx {

namespace {

struct Default {
    const char* key;
    const char* text;
};

// Entry positions follow this order, and Load pairs each language-table slot with the entries_
// slot of the same index.
constexpr Default kDefaults[] = {
    {"INF_10", "Sprawdzanie sygnału"},
    {"INF_11", "Modem odłączony"},
    {"INF_12", "Wyrejestrowanie z sieci"},
    {"INF_13", "Inicjacja modemu"},
    {"INF_14", "podanie PINu"},
    {"INF_15", "Nieprawidłowy PIN kod"},
    {"INF_16", "WYłĄCZYĆ MODEM!"},
    {"INF_17", "brak pliku"},
    {"INF_18", "Oczekiwanie na rejestrację"},
    {"INF_19", "W sieci GSM"},
    {"INF_20", "Łączenie z GPRS"},
    {"INF_21", "Nieudane połączenie z GPRS"},
    {"INF_22", "W sieci GSM"},
    {"INF_23", "W sieci GPRS"},
    {"INF_24", "Połączenie z GPRS"},
    {"INF_25", "Koniec połączenia z GPRS"},
    {"INF_30", "Połączenie przychodzące"},
    {"INF_31", "Połączenie głosowe"},
    {"INF_32", "Nadchodzące dane"},
    {"INF_33", "Brak połączenia"},
    {"INF_34", "Odrzucenie połączenia"},
    {"INF_35", "Połączenie odrzucone"},
    {"INF_36", "Wysłanie danych"},
    {"INF_40", "Reinicjacja modemu"},
    {"INF_41", "Rozłączenie"},
    {"INF_42", "Nawiązanie połączenia"},
    {"INF_43", "Połączenie głosowe"},
    {"INF_44", "Nawiązana transmisja danych"},
};
// Adding or removing a text must update this count.
static_assert(std::size(kDefaults) == 28);

} // namespace

ModemTexts::ModemTexts() {
    for (size_t i = 0; i < std::size(kDefaults); ++i) {
        entries_[i] = {kDefaults[i].key, kDefaults[i].text};
    }
}

void ModemTexts::Load() {
    TLangEntry table[std::size(kDefaults)];
    // The pointer array is null-terminated, so it is one slot longer than the table.
    TLangEntry* pointers[std::size(kDefaults) + 1];
    for (size_t i = 0; i < std::size(kDefaults); ++i) {
        // Key and text are copied at most 47 characters each into fixed buffers, and the current
        // entries are sent, so a second Load starts from the texts last loaded.
        Utf8CopyChars(table[i].Key, sizeof table[i].Key, entries_[i].key, 47);
        Utf8CopyChars(table[i].Text, sizeof table[i].Text, entries_[i].text, 47);
        pointers[i] = &table[i];
    }
    pointers[std::size(kDefaults)] = nullptr;
    // The texts are taken over only when the call returns 1; on any other result the entries keep
    // what they had.
    if (GetLangTxt(pointers, "VX_TxRxThrd", "VXdll.VXl", nullptr) == 1) {
        for (size_t i = 0; i < std::size(kDefaults); ++i) {
            entries_[i].text = table[i].Text;
        }
    }
}

std::string ModemTexts::Text(std::string_view key) const {
    for (const auto& entry : entries_) {
        if (entry.key == key) {
            return entry.text;
        }
    }
    // An unknown key comes back as itself, so a missing text shows its key rather than nothing.
    return std::string(key);
}

} // namespace vx
