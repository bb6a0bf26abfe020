/*
 * Tests the language texts: the built-in Polish defaults, reading a translation file from the
 * folder named by the VX_LANG_DIR environment variable, and ApplyTo, which copies translated
 * operator names and constant words into a Catalogues object. LanguageFolder points that variable
 * at a temporary folder for one test, so each test sees only the file it writes. The tests expect
 * Load to return 1 when such a file exists and 0 without one, and they call ApplyTo after Load.
 */
#include "editor/model/model_texts.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vx {
namespace {

// Keys expected to be empty, HDR_81, OPR_17 and OPR_64, have no default text, and an unknown key
// such as NO_SUCH also yields an empty string rather than failing.
TEST(ModelTextsTest, PolishDefaults) {
    const ModelTexts texts;
    const std::pair<const char*, const char*> expected[] = {
        {"HDR_10", "etykieta"},
        {"HDR_31", "działanie"},
        {"HDR_71", "błąd"},
        {"HDR_81", ""},
        {"INF_V1", "Błąd w programie"},
        {"INF_V4", "transmisję do modułu"},
        {"INF_LN", "Wiersz"},
        {"INF_NF", "brak nazwy funkcji"},
        {"INF_IL", "nieznana etykieta"},
        {"INF_IE", "niedozwolony wskaźnik błędu"},
        {"ALWAYS", "Zawsze"},
        {"FALSE_", "Fałsz"},
        {"OPR_01", "iloczyn logiczny X i Y"},
        {"OPR_16", "dodawanie Y do X"},
        {"OPR_17", ""},
        {"OPR_64", ""},
    };
    for (const auto& [key, text] : expected) {
        EXPECT_EQ(texts.Get(key), text) << key;
    }
    // Header(7, 1) gives the same text as key HDR_71 above.
    EXPECT_EQ(texts.Header(3, 0), "wykonaj");
    EXPECT_EQ(texts.Header(7, 1), "błąd");
    // The operator list always has 64 entries, even though OPR_17 and OPR_64 are empty.
    EXPECT_EQ(texts.OperatorNames().size(), 64u);
    EXPECT_EQ(texts.Get("NO_SUCH"), "");
    EXPECT_FALSE(texts.Get("OPR_03").empty());
}

// Points the language lookup at a temporary folder for one test.
class LanguageFolder {
public:
    // The earlier value is saved so the destructor can put it back; otherwise the temporary folder
    // would stay in force for later tests in the same process.
    LanguageFolder() {
        if (const char* old = std::getenv("VX_LANG_DIR")) {
            previous_ = old;
        }
        setenv("VX_LANG_DIR", dir_.path().c_str(), 1);
    }
    ~LanguageFolder() {
        if (previous_) {
            setenv("VX_LANG_DIR", previous_->c_str(), 1);
        } else {
            unsetenv("VX_LANG_DIR");
        }
    }
    // Copying is deleted because each copy's destructor would restore or unset the variable again.
    LanguageFolder(const LanguageFolder&) = delete;
    LanguageFolder& operator=(const LanguageFolder&) = delete;
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    test::TempDir dir_;
    std::optional<std::string> previous_;
};

TEST(ModelTextsTest, LoadsLanguageFileAndAppliesNamesAndWords) {
    test::TempHome home;
    LanguageFolder folder;
    // Lines end in CRLF, and each [VXprog_prg] value holds one text per language, separated by
    // ';'; the checks below expect the second, English, text.
    std::string file = "[Language]\r\nSet=2\r\n1=Polski;;0;0\r\n2=English;;0;0\r\n"
                       "[VXprog_prg]\r\n"
                       "INF_LN=Wiersz;Line\r\n"
                       "ALWAYS=Zawsze;Always\r\n";
    // Zero-pads numbers below 10, e.g. i = 7 writes OPR_07=op;Op 7.
    for (int i = 1; i <= 16; ++i) {
        file += "OPR_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=op;Op " +
                std::to_string(i) + "\r\n";
    }
    file += "OPR_17=licznik;Pulse counter\r\n";
    test::WriteFileBytes(folder.path() / "VXprog.VXl", file);
    ModelTexts texts;
    EXPECT_EQ(texts.Load(), 1);
    EXPECT_EQ(texts.Get("INF_LN"), "Line");

    Catalogues catalogues;
    // Entries 0 to 15 are not in these bytes yet are renamed below; entry i takes key OPR_(i+1),
    // so entry 16 takes OPR_17, and entry 17 keeps B because the file has no OPR_18.
    catalogues.functions.LoadBytes("16\tLicznik impulsów\tbool\t\tword\r\n17\tB\t\t\tword\r\n");
    texts.ApplyTo(catalogues);
    EXPECT_EQ(catalogues.functions.Entry(0).name, "Op 1");
    EXPECT_EQ(catalogues.functions.Entry(15).name, "Op 16");
    EXPECT_EQ(catalogues.functions.Entry(16).name, "Pulse counter");
    // Only the name is replaced; the X type read from the bytes stays.
    EXPECT_EQ(catalogues.functions.Entry(16).typeX, "bool");
    EXPECT_EQ(catalogues.functions.Entry(17).name, "B");
    EXPECT_EQ(catalogues.words.always, "Always");
    // A constant word the language leaves empty keeps its default: an empty word would
    // turn every empty condition into a valid one.
    EXPECT_EQ(catalogues.words.never, "Nigdy");
}

TEST(ModelTextsTest, MissingLanguageFileKeepsDefaults) {
    test::TempHome home;
    LanguageFolder folder;
    ModelTexts texts;
    EXPECT_EQ(texts.Load(), 0);
    EXPECT_EQ(texts.Get("INF_LN"), "Wiersz");
    Catalogues catalogues;
    catalogues.functions.LoadBytes("16\tA\t\t\tbool\r\n");
    texts.ApplyTo(catalogues);
    EXPECT_EQ(catalogues.functions.Entry(16).name, "A"); // OPR_17 empty: stops there
    EXPECT_EQ(catalogues.functions.FunctionsList().size(), 17u);
}

} // namespace
} // namespace vx
