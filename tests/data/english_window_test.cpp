// The main window in the locale's language, with the delivered language files: English
// shows no Polish text, Polish shows the Polish texts.

#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the window_texts tool in a scratch home with copies of both language files and the given
// locale, and returns its output lines, one shown text per line. The environment variables are set
// only around the run and removed afterwards, so later tests in the same process do not inherit
// them.
std::vector<std::string> WindowTexts(const char* locale) {
    vx::test::TempHome home;
    vx::test::TempDir languages;
    vx::test::TempDir work; // no catalogues: the list shows only the built-in functions
    for (const char* name : {"VXprog.VXl", "VXdll.VXl"}) {
        fs::copy_file(vx::test::SourceDir() / "data" / name, languages.path() / name);
    }
    setenv("VX_LANG_DIR", languages.path().c_str(), 1);
    setenv("LC_ALL", locale, 1);
    setenv("LANG", locale, 1);
    const vx::test::ToolResult run = vx::test::RunTool(WINDOW_TEXTS, {}, work.path());
    unsetenv("VX_LANG_DIR");
    unsetenv("LC_ALL");
    unsetenv("LANG");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> texts;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        texts.push_back(line);
    }
    return texts;
}

bool Shows(const std::vector<std::string>& texts, const std::string& text) {
    // Matches a whole line exactly, not a substring.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(EnglishWindow, ShowsNoPolishText) {
    const std::vector<std::string> texts = WindowTexts("en_GB.UTF-8");
    // Asking for more than 60 lines guards against a run that printed too little for the checks
    // below to mean anything.
    ASSERT_GT(texts.size(), 60u);
    for (const char* english : {"VX program editor", "&File", "&Module", "Write with &lock",
                                "&Undo", "&Redo", "Erase the program", "execute", "add Y to X"}) {
        EXPECT_TRUE(Shows(texts, english)) << english;
    }
    const std::string polishLetters[] = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż",
                                         "Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż"};
    const std::string polishWords[] = {
        "Plik",      "Edycja",  "Pomoc",      "Zapis",      "Odczyt",    "Wiersz", "etykieta",
        "jeżeli",    "wykonaj", "pobierz",    "zapisz",     "komentarz", "Moduł",  "Wszystkie",
        "dodawanie", "Kasuj",   "Ustawienia", "Transmisja", "Programy"};
    // Every line is searched for each Polish letter and word as a substring, so a single text left
    // untranslated fails the test.
    for (const std::string& text : texts) {
        for (const std::string& letter : polishLetters) {
            EXPECT_EQ(text.find(letter), std::string::npos) << text;
        }
        for (const std::string& word : polishWords) {
            EXPECT_EQ(text.find(word), std::string::npos) << text;
        }
    }
}

TEST(EnglishWindow, PolishLocaleKeepsThePolishTexts) {
    // The same delivered files under a Polish locale must still give the Polish texts, which shows
    // that the locale picks the language.
    const std::vector<std::string> texts = WindowTexts("pl_PL.UTF-8");
    for (const char* polish : {"VX edytor programu", "&Plik", "Zapis z blokadą odczytu", "wykonaj",
                               "dodawanie Y do X"}) {
        EXPECT_TRUE(Shows(texts, polish)) << polish;
    }
}

} // namespace
