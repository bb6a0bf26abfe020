/*
 * Keeps the window's texts as per-section tables of keys with Polish defaults, and wraps each
 * table in a LangSection that GetLangTxt can overwrite from a language file. A LangSection copies
 * its defaults into TLangEntry records and builds a null-ended list of pointers to those records.
 * Load hands that list to GetLangTxt with the section name. Lookups then scan the same records, so
 * they see the file's texts after a successful Load and the defaults otherwise. The four accessor
 * functions expose the constant tables so the window can build one section from each.
 */
#include "editor/window/lang_tables.h"

#include "editor/model/model_texts.h"

#include <array>

namespace vx {

namespace {

// Section VXprog_prg, the window's own texts. The same section's texts that the model uses
// (headers, operator names, validation words, constant words) live in ModelTexts.
constexpr std::array kPrg = std::to_array<LangDefault>({
    {"INF_10", "UWAGA!"},
    {"INF_11", "Moduł telemetryczny"},
    {"INF_12", "nie jest"},
    {"INF_13", "połaczony"},
    {"INF_14", "z kompterem"},
    {"INF_20", "UWAGA!"},
    {"INF_21", "Czy na pewno"},
    {"INF_22", "zakończyć"},
    {"INF_23", "aplikację"},
    {"INF_24", "VXprog.Exe"},
    {"INF_25", "wymazać"},
    {"INF_26", "program"},
    {"INF_27", "użytkownika"},
    {"INF_30", "OCZEKIWANIE"},
    {"INF_31", "na odpowiedź"},
    {"INF_32", "po nadaniu"},
    {"INF_33", "ostatniej"},
    {"INF_34", "komendy"},
    {"INF_40", "Moduł telemetryczny"},
    {"INF_41", "Odczyt programu"},
    {"INF_42", "inicjacja dostępu"},
    {"INF_43", "oczekiwanie na dane"},
    {"INF_44", "odebrano wiersz"},
    {"INF_50", "UWAGA!"},
    {"INF_5R", "Odczyt programu"},
    {"INF_5W", "Zapis programu"},
    {"INF_52", "jest niemożliwy"},
    {"INF_53", "z powodu"},
    {"INF_54", "BŁĘDNEGO HASŁA"},
    {"INF_60", "UWAGA!"},
    {"INF_6R", "Odczyt programu"},
    {"INF_6W", "Zapis programu"},
    {"INF_62", "został"},
    {"INF_63", "zakończony"},
    {"INF_64", "NIEPOWODZENIEM"},
    {"INF_70", "Moduł telemetryczny"},
    {"INF_71", "Zapis programu"},
    {"INF_72", "inicjacja dostępu"},
    {"INF_73", "wiersz"},
    {"INF_74", "wysłanie kompletu danych"},
    {"INF_75", "zapisano wiersz"},
    {"INF_76", "zakończenie"},
    {"INF_80", "Moduł telemetryczny"},
    {"INF_81", ""},
    {"INF_8r", "Uruchomienie"},
    {"INF_8s", "Zatrzymanie"},
    {"INF_83", ""},
    {"INF_84", "programu"},
    {"INF_90", "UWAGA!"},
    {"INF_91", "Uruchomienie/zatrzymanie"},
    {"INF_92", "programu jest"},
    {"INF_93", "niemożliwe z powodu"},
    {"INF_94", "BŁĘDNEGO HASŁA"},
    {"INF_95", "programu"},
    {"INF_96", "zakończyło się"},
    {"INF_97", "NIEPOWODZENIEM"},
    {"STS_00", "  Program "},
    {"STS_01", "uruchomiony"},
    {"STS_02", "zatrzymany"},
    {"STS_03", "  Moduł odłączony"},
    {"NO_CON", "Kontynuacja niemożliwa"},
    {"NO_PRE", "BRAK UPRAWNIEŃ"},
    {"CAPTIN", "VX edytor programu"},
    {"LOC_RS", "; Com"},
    {"NO_AGN", "Nie ma czego wyszukać/zamienić"},
    {"NO_FND", "Nie znaleziono:"},
    {"F_TXT_", "Pliki tekstowe"},
    {"F_VXV_", "Definicje zmiennych"},
    {"F_VXF_", "Definicje funkcji"},
    {"F_VXP_", "Programy sterujące"},
    {"F_ALL_", "Wszystkie pliki"},
    // Code of the language whose translations of Qt's own texts the program loads.
    {"QT_LNG", "pl"},
});
// The count guards the table: adding or removing a key means changing this number too, or the
// build stops.
static_assert(kPrg.size() == 72);

constexpr std::array kErr = std::to_array<LangDefault>({
    {"ERR01", "Nieznana komenda"},
    {"ERR02", "Niepoprawny adres"},
    {"ERR03", "Niepoprawna wartość"},
    {"ERR10", "Niepoprawna długośc ramki"},
    {"ERR11", "Nieznana podfunkcja"},
    {"ERR12", "Nieoczekiwana funkcja"},
    {"ERR13", "Nieoczekiwana podfunkcja"},
    {"ERR14", "Błąd zapisu w pamieci FLASH"},
    {"ERR15", "Niepoprawne hasło"},
    {"ERR20", "Brak pamięci"},
    {"ERR21", "Błędny nagłówek programu"},
    {"ERR22", "Niekompletny program"},
    {"ERR23", "Niepoprawny kod programu (CRC)"},
    {"ERR30", "Niepoprawna nazwa zmiennej"},
    {"ERR31", "Niepoprawna wartość"},
    {"ERR32", "Niepoprawna długoś wartości"},
    {"ERR33", "Niepoprawny typ zmiennej"},
    {"ERR34", "Błąd ogólny konfiguracji"},
    {"ERR35", "Konfiguracja zabezpieczona przed odczytem"},
    {"ERR50", "Błąd ustawienia czasu"},
    {"ERR60", "Błąd ogólny dostępu do programu użytkownika"},
    {"ERR61", "Niepoprawny numer linii programu"},
    {"ERR62", "Niepoprawny kod instrukcji"},
    {"ERR63", "Program zabezpieczony przed odczytem"},
    {"ERRFC", "Nie można odczytać parametrów modułu"},
    {"ERRFD", "Połączenie zostało utracone"},
    {"ERRFE", "Przekroczenie limitu czasu"},
    {"ERRFF", "Operacja przerwana przez użytkownika"},
});
// The same guard for the error texts, which hold 28 keys.
static_assert(kErr.size() == 28);

constexpr std::array kMnu = std::to_array<LangDefault>({
    {"CM_FIL", "&Plik"},
    {"CM_NEW", "&Nowy"},
    {"CM_OPN", "&Odczytaj"},
    {"CM_SAV", "&Zapisz"},
    {"CM_EXP", "&Plik"},
    {"CM_CLO", "&Koniec"},
    {"CM_EDT", "&Edycja"},
    {"CM_CPY", "&Kopiuj"},
    {"CM_CUT", "Wytn&ij"},
    {"CM_PST", "&Wklej"},
    {"CM_DLT", "&Kasuj"},
    {"CM_FND", "&Znajdź"},
    {"CM_RPL", "Za&mień"},
    {"CM_AGN", "&Ponownie"},
    {"CM_MOD", "&Moduł"},
    {"CM_SEL", "&Wybierz"},
    {"CM_RD_", "&Odczytaj"},
    {"CM_WR_", "&Zapisz"},
    {"CM_WR_b", "&Zapisz z blokadą"},
    {"CM_CN1", "&Połącz"},
    {"CM_CN0", "&Rozłącz"},
    {"CM_RN1", "&Uruchom"},
    {"CM_RN0", "&Zatrzymaj"},
    {"CM_DEL", "&Kasuj"},
    {"CM_HLP", "&Pomoc"},
    {"CM_VIE", "&Transmisja"},
    {"CM_SET", "&Ustawienia"},
    {"CM_ABO", "&O Programie"},
    {"CM_UND", "&Cofnij"},
    {"CM_RED", "&Ponów"},
});
// The same guard for the menu captions, which hold 30 keys.
static_assert(kMnu.size() == 30);

constexpr std::array kBtn = std::to_array<LangDefault>({
    {"BT_NEW", "Wymazywanie programu"},
    {"BT_OPN", "Odczyt z dysku"},
    {"BT_SAV", "Zapis na dysku"},
    {"BT_SEL", "Wybór modułu"},
    {"BT_CN1", "Połączenie"},
    {"BT_CN0", "Rozłączenie"},
    {"BT_RX_", "Ładowanie z modułu"},
    {"BT_TX_", "Zapis do modułu"},
    {"BT_TX_b", "Zapis z blokadą odczytu"},
    {"BT_VIE", "Podgląd transmisji"},
    {"BT_CFG", "Konfiguracja"},
    {"BT_CLO", "Zakończenie"},
});
// The same guard for the toolbar hints, which hold 12 keys.
static_assert(kBtn.size() == 12);

} // namespace

// entries_ gets its final length in the initialiser list before any pointer is taken, because a
// vector that grew later would move its records and leave pointers_ pointing at freed memory; this
// is also why copying a LangSection is deleted.
LangSection::LangSection(const char* section, std::span<const LangDefault> defaults)
    : section_(section), entries_(defaults.size()) {
    for (size_t i = 0; i < defaults.size(); ++i) {
        // Each record gets its key and default text here, so the texts work even when Load is
        // never called or the file lacks this section.
        FillLangEntry(entries_[i], defaults[i].key, defaults[i].text);
        pointers_.push_back(&entries_[i]);
    }
    // A null pointer ends the list handed to GetLangTxt, so with 72 defaults pointers_ holds 73
    // entries.
    pointers_.push_back(nullptr);
}

int LangSection::Load(const char* fileName, TLangFont* font) {
    // The pointer list and the section name go straight to GetLangTxt, which writes into the same
    // records that Find later scans; its return value is passed back unchanged.
    return GetLangTxt(pointers_.data(), section_.c_str(), fileName, font);
}

// An unknown key yields an empty string, so a caller cannot tell a missing key from an empty text;
// Find reports that difference.
std::string LangSection::Text(std::string_view key) const {
    std::string text;
    Find(key, text);
    return text;
}

// A linear scan in table order: with a repeated key the first record wins, and `text` is left
// untouched when nothing matches.
bool LangSection::Find(std::string_view key, std::string& text) const {
    for (const TLangEntry& entry : entries_) {
        if (key == entry.Key) {
            text = entry.Text;
            return true;
        }
    }
    return false;
}

// The spans refer to the static tables, so they stay valid for the whole run.
std::span<const LangDefault> PrgDefaults() {
    return kPrg;
}
std::span<const LangDefault> ErrDefaults() {
    return kErr;
}
std::span<const LangDefault> MnuDefaults() {
    return kMnu;
}
std::span<const LangDefault> BtnDefaults() {
    return kBtn;
}

} // namespace vx
