/*
 * Tests the language-text service. GetLangTxt finds a named language file, either in the folder
 * named by VX_LANG_DIR or in share/vx next to the executable. It picks a language number from the
 * file's Set line, the name in the settings store or the user's locale, then fills each TLangEntry
 * from that field of its key and fills an optional TLangFont. The chosen number is kept per user
 * in vx::RegistryStore under kChoiceKey, while the language file itself is left unchanged.
 * DefLangs, GetProgramPath and the locale-to-word mapping have their own tests.
 */
#include "common/platform/ini_file.h"
#include "common/services/language.h"
#include "common/services/settings.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using vx::test::ScopedEnv;

// One value per language-file name lives under the store root's "\Language" subkey, holding the
// language number as text.
const std::string kChoiceKey = std::string(vx::kStoreRoot) + "\\Language";

// The language number kept for the user and a language file.
std::optional<std::string> UserChoice(const std::string& fileName) {
    vx::RegValue value;
    // Any status other than kRegSuccess, a missing value included, reads as nullopt.
    if (vx::RegistryStore().GetValue(HKEY_CURRENT_USER, kChoiceKey, fileName, value) !=
        vx::kRegSuccess) {
        return std::nullopt;
    }
    // The data may carry its terminating zero (SetValue below writes "3\0"), so it is cut at the
    // first zero before comparing with "2".
    return value.data.substr(0, value.data.find('\0'));
}

TLangEntry Entry(const char* key, const char* text) {
    TLangEntry entry{};
    // Copying at most size-1 bytes into a zeroed entry keeps the last byte zero, so Key and Text
    // stay terminated even for longer sources.
    std::strncpy(entry.Key, key, sizeof entry.Key - 1);
    std::strncpy(entry.Text, text, sizeof entry.Text - 1);
    return entry;
}

// A settings folder, a language folder and a fixed user language for each test.
class LanguageTest : public testing::Test {
protected:
    // langDir_ reads folder.path() safely because folder is declared before langDir_, and members
    // are built in declaration order. The Polish locale makes the fallback to the user's language
    // predictable.
    LanguageTest()
        : langDir_("VX_LANG_DIR", folder.path().c_str()), lcAll_("LC_ALL", "pl_PL.UTF-8") {
        INIT_KEY(); // the store's root must exist for the language name to be kept
    }

    fs::path WriteLanguageFile(const std::string& text, const char* name = "VXdll.VXl") {
        const fs::path file = folder.path() / name;
        vx::test::WriteFileBytes(file, text);
        return file;
    }

    // Runs GetLangTxt over the yes/no entries; returns the result and the texts.
    int Run(std::string& yes, std::string& no, TLangFont* font = nullptr,
            const char* section = "VX_cho") {
        // "tak" and "nie" are the defaults that remain when nothing is read; the missing-file test
        // checks them.
        TLangEntry yesEntry = Entry("YES___", "tak");
        TLangEntry noEntry = Entry("NO____", "nie");
        // The trailing nullptr ends the list, since GetLangTxt takes no count.
        TLangEntry* entries[] = {&yesEntry, &noEntry, nullptr};
        const int result = GetLangTxt(entries, section, "VXdll.VXl", font);
        yes = yesEntry.Text;
        no = noEntry.Text;
        return result;
    }

    vx::test::TempHome home;
    vx::test::TempDir folder;

private:
    ScopedEnv langDir_;
    ScopedEnv lcAll_;
};

// "%SET%" is replaced by each test's own Set line, or by nothing. Language 1 has an empty font
// name and size 0; language 2 has a full font.
const char* const kTwoLanguages = "[Language]\r\n"
                                  "%SET%"
                                  "1=Polish;;238;0\r\n"
                                  "2=English;Liberation Sans;0;10\r\n"
                                  "\r\n"
                                  "[VX_cho]\r\n"
                                  "YES___=Tak;Yes\r\n"
                                  "NO____=Nie;No\r\n";

std::string WithSet(const std::string& setLine) {
    std::string text = kTwoLanguages;
    // 5 is the length of "%SET%".
    text.replace(text.find("%SET%"), 5, setLine);
    return text;
}

TEST_F(LanguageTest, SetChoosesTheFieldWhateverTheStoreSays) {
    // The store says Polish, but Set=2 wins: each value is split on ';' and field 2 is taken, here
    // "Yes" from "Tak;Yes".
    SET_KEY(nullptr, nullptr, "Polish");
    WriteLanguageFile(WithSet("Set=2\r\n"));
    std::string yes, no;
    TLangFont font{"Unchanged", 7, 9};
    EXPECT_EQ(Run(yes, no, &font), 1);
    EXPECT_EQ(yes, "Yes");
    EXPECT_EQ(no, "No");
    EXPECT_EQ(font.Name, "Liberation Sans");
    // A charset of 0 in the file leaves the caller's 7, while the name and size are replaced.
    EXPECT_EQ(font.Charset, 7); // 0 leaves it
    EXPECT_EQ(font.Size, 10);
}

TEST_F(LanguageTest, WithoutSetTheStoreOrTheUserLanguageChoosesAndSetIsWrittenBack) {
    struct Case {
        const char* storeName; // null: nothing in the store
        const char* locale;
        const char* yes;
        const char* writtenSet; // the choice kept for the user
    };
    // Expected: a store name is matched ignoring case as a prefix of an entry's name. With an
    // empty store name, the locale's language word decides.
    const Case cases[] = {
        {"English", "pl_PL.UTF-8", "Yes", "2"},
        {"ENGL", "pl_PL.UTF-8", "Yes", "2"},  // a prefix of the entry's name chooses it
        {nullptr, "pl_PL.UTF-8", "Tak", "1"}, // the user's language
        {nullptr, "ja_JP.UTF-8", "Yes", "2"}, // no entry starts with "Japanese"
        {nullptr, "xx_XX", "Tak", "1"},       // unknown language: empty name takes entry 1
    };
    for (const auto& c : cases) {
        ScopedEnv locale("LC_ALL", c.locale);
        // An empty store name counts as no name, so the locale decides.
        SET_KEY(nullptr, nullptr, c.storeName != nullptr ? c.storeName : "");
        // Removing the kept choice makes each row choose afresh instead of reusing the previous
        // row's number.
        vx::RegistryStore().DeleteValue(HKEY_CURRENT_USER, kChoiceKey, "VXdll.VXl");
        // There is no Set line, so the choice path runs. The trailing comment makes the byte
        // comparison below also catch a rewrite that would drop or reorder lines.
        const std::string text = WithSet("") + "; trailing comment\r\n";
        const fs::path file = WriteLanguageFile(text);
        std::string yes, no;
        EXPECT_EQ(Run(yes, no), 1) << c.locale;
        EXPECT_EQ(yes, c.yes) << (c.storeName ? c.storeName : c.locale);
        EXPECT_EQ(UserChoice("VXdll.VXl"), c.writtenSet);
        // "Written back" means into the store only: the file's bytes stay as they were.
        EXPECT_EQ(vx::test::ReadFileBytes(file), text);
    }
}

TEST_F(LanguageTest, ALongLanguageNameInTheStoreIsReadByCharacters) {
    std::string name;
    for (int i = 0; i < 200; ++i) {
        // "Ł" takes two bytes in UTF-8, so 200 characters make 400 bytes; the test expects this
        // long stored name still to choose entry 2.
        name += "Ł"; // 200 characters in 400 bytes
    }
    SET_KEY(nullptr, nullptr, name.c_str());
    WriteLanguageFile("[Language]\r\n1=Polish\r\n2=" + name +
                      "\r\n[VX_cho]\r\nYES___=Tak;Tak2\r\n");
    std::string yes, no;
    EXPECT_EQ(Run(yes, no), 1);
    EXPECT_EQ(yes, "Tak2");
}

TEST_F(LanguageTest, TheChoiceIsKeptPerUserAndAReadOnlyFileChangesNothing) {
    const std::string text = WithSet("");
    const fs::path file = WriteLanguageFile(text);
    // With a read-only file and a folder that cannot be written, the run must still succeed
    // without creating or replacing anything there.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    std::string yes, no;
    {
        // With no Set line and an empty store, the English locale chooses language 2.
        ScopedEnv english("LC_ALL", "en_US.UTF-8");
        EXPECT_EQ(Run(yes, no), 1);
        EXPECT_EQ(yes, "Yes");
    }
    // The user's choice stays, whatever the locale of a later run.
    EXPECT_EQ(UserChoice("VXdll.VXl"), "2");
    // The kept "2" wins over the Polish locale that is back in force now.
    EXPECT_EQ(Run(yes, no), 1);
    EXPECT_EQ(yes, "Yes");
    {
        // Another user (settings folder) under a Polish locale gets Polish.
        const vx::test::TempHome otherUser;
        INIT_KEY();
        EXPECT_EQ(Run(yes, no), 1);
        EXPECT_EQ(yes, "Tak");
        EXPECT_EQ(UserChoice("VXdll.VXl"), "1");
        // A choice the file has no language for is passed over.
        vx::RegistryStore().SetValue(HKEY_CURRENT_USER, kChoiceKey, "VXdll.VXl", REG_SZ,
                                     std::string("3\0", 2));
        EXPECT_EQ(Run(yes, no), 1);
        EXPECT_EQ(yes, "Tak");
        EXPECT_EQ(UserChoice("VXdll.VXl"), "1");
    }
    // Write permission is restored so the file can be read back and the folder removed at the end.
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(vx::test::ReadFileBytes(file), text);
    EXPECT_EQ(fs::directory_iterator(folder.path())->path(), file); // nothing new beside it
}

TEST_F(LanguageTest, MissingFileEmptySetOrMissingLanguageKeepDefaults) {
    std::string yes, no;
    TLangFont font{"Keep", 1, 2};
    // Without the file the result is 0.
    EXPECT_EQ(Run(yes, no, &font), 0) << "no file";
    // An empty, out-of-range or negative Set is not passed over: the result is 0 and the defaults
    // and font stay.
    for (const char* setLine : {"Set=\r\n", "Set=3\r\n", "Set=-1\r\n"}) {
        WriteLanguageFile(WithSet(setLine));
        EXPECT_EQ(Run(yes, no, &font), 0) << setLine;
        EXPECT_EQ(yes, "tak");
        EXPECT_EQ(no, "nie");
    }
    EXPECT_EQ(font.Name, "Keep");
    EXPECT_EQ(font.Size, 2);
}

TEST_F(LanguageTest, TextsFollowEscapesFieldsAndTheCharacterLimit) {
    const std::string sixty(60, 'x');
    const std::string polish(30, 'a');
    std::string pl;
    for (int i = 0; i < 30; ++i) {
        pl += "ż";
    }
    // Set=2 takes the second field. In the file, "\;" is a literal ';' with its backslash dropped,
    // so "Yes\;No" reads "Yes;No".
    WriteLanguageFile("[Language]\r\nSet=2\r\n1=Polski\r\n2=English\r\n[VX_cho]\r\n"
                      "YES___=Tak\\;Nie;Yes\\;No\r\n"
                      "NO____=C:\\dir;D:\\dir\\\r\n"
                      "LONG__=;" +
                      sixty +
                      "\r\n"
                      "POLISH=;" +
                      pl +
                      "\r\n"
                      "MIXED_=;" +
                      std::string(46, 'a') +
                      "ą\r\n"
                      "MIXED2=;" +
                      std::string(46, 'a') +
                      "ąb\r\n"
                      "ONLY1_=Jedno\r\n"
                      "LEAD__=;;x\r\n");
    struct Case {
        const char* key;
        std::string expected;
    };
    // Text holds 47 characters in 48 bytes with the zero. 30 "ż" take 60 bytes; 23 of them fill 46
    // bytes, and a 24th would need bytes 47 and 48, leaving no room for the zero. 46 'a' plus the
    // two-byte "ą" need 48 bytes, so the cut falls before "ą", and the "b" after it is not taken
    // either.
    const Case cases[] = {
        {"YES___", "Yes;No"},
        {"NO____", "D:\\dir\\"},          // a backslash before anything else stays
        {"LONG__", std::string(47, 'x')}, // 47 characters of 60
        {"POLISH", pl.substr(0, 46)},     // 23 two-byte characters fill the 48-byte field
        {"MIXED_", std::string(46, 'a')}, // the last character would not fit whole
        {"MIXED2", std::string(46, 'a')}, // and nothing after it is taken
        {"ONLY1_", ""},                   // fewer fields than the language number
        {"MISSIN", ""},                   // key missing in the section
        {"LEAD__", ""},                   // a leading ';' is a separator: field 1 is empty
    };
    std::vector<TLangEntry> entries;
    for (const auto& c : cases) {
        entries.push_back(Entry(c.key, "default"));
    }
    std::vector<TLangEntry*> list;
    for (auto& entry : entries) {
        list.push_back(&entry);
    }
    list.push_back(nullptr);
    // One call fills every entry; list order matches cases, so entry i is checked against case i.
    ASSERT_EQ(GetLangTxt(list.data(), "VX_cho", "VXdll.VXl", nullptr), 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(std::string(entries[i].Text), cases[i].expected) << cases[i].key;
    }
}

TEST_F(LanguageTest, BrokenAndWindows1250FilesReadSafely) {
    // Stray bytes make the file invalid UTF-8, so the Windows-1250 reading applies. The test also
    // expects leading digits to count in "Set=1x", and a size of "abc" to read as 0.
    WriteLanguageFile("\x01\x02[Language\r\n[Language]\r\nSet=1x\r\n==\r\n1=Polski;Arial CE;"
                      "494;abc\r\n2\r\n]]\r\n[VX_cho]\r\nYES___=Tak;Yes\r\nNO____=\xA3\xF3"
                      "d\x9F;No\r\n=x\r\n\xFF\xFE\r\n");
    std::string yes, no;
    TLangFont font;
    EXPECT_EQ(Run(yes, no, &font), 1);
    EXPECT_EQ(yes, "Tak");
    EXPECT_EQ(no, "Łódź");
    EXPECT_EQ(font.Name, "Arial CE");
    // The charset is kept modulo 256: 494 - 256 = 238.
    EXPECT_EQ(font.Charset, 494 % 256);
    EXPECT_EQ(font.Size, 0);
}

// DefLangs works on the language files of the current folder and never writes them.
TEST_F(LanguageTest, DefLangsChoosesTheLanguageInTheCurrentFolder) {
    const fs::path before = fs::current_path();
    const fs::path work = folder.path() / "work";
    const fs::path sibling = folder.path() / "sibling";
    fs::create_directories(work);
    fs::create_directories(sibling);
    const std::string file = "[Language]\r\n1=Polski;x\r\n2=English;y\r\n3=english\r\n";
    vx::test::WriteFileBytes(work / "VXprog.VXl", file);
    vx::test::WriteFileBytes(work / "VXdll.vxl", file);
    vx::test::WriteFileBytes(work / "other.ini", file);
    vx::test::WriteFileBytes(sibling / "VXdll.VXl", file);
    // This changes the process's working directory, which is restored at the end.
    fs::current_path(work);

    // The test expects both language files but not other.ini to get 3, though entries 2 and 3 both
    // equal "ENGLISH" ignoring case. The "Settings" value is set to "*".
    DefLangs(false, "ENGLISH");
    EXPECT_EQ(UserChoice("VXprog.VXl"), "3");
    // Choices are kept by file name, so work/VXdll.vxl and sibling/VXdll.VXl share one value.
    EXPECT_EQ(UserChoice("VXdll.VXl"), "3");
    EXPECT_EQ(UserChoice("other.ini"), std::nullopt);
    char mark[8] = {};
    GET_KEY("Settings", nullptr, "", mark, sizeof mark);
    EXPECT_STREQ(mark, "*");

    // Marked: without a name nothing more happens.
    SET_KEY(nullptr, nullptr, "Polski");
    // While "*" is set, a null name leaves the choices as they were.
    DefLangs(false, nullptr);
    EXPECT_EQ(UserChoice("VXprog.VXl"), "3");

    // Every folder beside the current one, with the name from the store.
    SET_KEY("Settings", nullptr, "");
    // After the mark is cleared, true extends the run to the neighbouring folders and uses the
    // store's name "Polski"; the mark is not set again.
    DefLangs(true, nullptr);
    EXPECT_EQ(UserChoice("VXprog.VXl"), "1");
    EXPECT_EQ(UserChoice("VXdll.VXl"), "1");
    GET_KEY("Settings", nullptr, "", mark, sizeof mark);
    EXPECT_STREQ(mark, "");
    // The files themselves are never written.
    for (const fs::path& written :
         {work / "VXprog.VXl", work / "VXdll.vxl", sibling / "VXdll.VXl"}) {
        EXPECT_EQ(vx::test::ReadFileBytes(written), file) << written;
    }
    fs::current_path(before);
}

TEST(Language, ProgramPathIsTheExecutablesFolder) {
    char path[256];
    ASSERT_TRUE(GetProgramPath(path));
    // The expected path is the folder of /proc/self/exe, with a trailing '/'.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(std::string(path), exe.parent_path().string() + "/");
}

TEST(Language, InstalledBuildsReadShareVx) {
    vx::test::TempHome home;
    ScopedEnv noOverride("VX_LANG_DIR", nullptr);
    char program[256];
    ASSERT_TRUE(GetProgramPath(program));
    // Without VX_LANG_DIR the lookup is expected in <program folder>/../share/vx.
    const fs::path share = fs::path(program) / ".." / "share" / "vx";
    fs::create_directories(share);
    // The process id in the name keeps it apart from installed files and from parallel runs.
    const std::string name = "test" + std::to_string(::getpid()) + ".VXl";
    vx::test::WriteFileBytes(share / name,
                             "[Language]\r\nSet=1\r\n1=Polski\r\n[S]\r\nYES___=Zainstalowany\r\n");
    TLangEntry yes = Entry("YES___", "tak");
    TLangEntry* entries[] = {&yes, nullptr};
    EXPECT_EQ(GetLangTxt(entries, "S", name.c_str(), nullptr), 1);
    EXPECT_STREQ(yes.Text, "Zainstalowany");
    fs::remove(share / name);
    std::error_code ec;
    // The error_code overload makes removing a non-empty folder fail quietly instead of throwing.
    fs::remove(share, ec); // only when nothing else is installed there
    fs::remove(share.parent_path(), ec);
}

TEST(Language, LocaleNamesMapToTheLanguageWords) {
    // Expected: only the language part decides, so "nb" and "nn" both give Norwegian. "C",
    // "POSIX", unknown and empty locales give "".
    const std::map<std::string, std::string> cases = {
        {"pl_PL.UTF-8", "Polish"},
        {"en_GB.UTF-8", "English"},
        {"de_AT@euro", "German"},
        {"cs_CZ", "Czech"},
        {"sr_RS", "Serbian"},
        {"hr", "Croatian"},
        {"nb_NO.UTF-8", "Norwegian"},
        {"nn", "Norwegian"},
        {"zh_TW", "Chinese"},
        {"pt_BR", "Portuguese"},
        {"es_ES", "Spanish"},
        {"fa_IR", "Farsi"},
        {"fo", "Faeroese"},
        {"af_ZA", "Afrikaans"},
        {"eu_ES", "Basque"},
        {"ja_JP", "Japanese"},
        {"C", ""},
        {"POSIX", ""},
        {"C.UTF-8", ""},
        {"xx_YY", ""},
        {"", ""},
    };
    for (const auto& [locale, word] : cases) {
        EXPECT_EQ(vx::LanguageWord(vx::LanguageIdOfLocale(locale)), word) << locale;
    }
    // Raw ids are checked directly; unknown ids give "".
    EXPECT_EQ(vx::LanguageWord(0x0000), "Language");
    EXPECT_EQ(vx::LanguageWord(0x0400), "Process");
    EXPECT_EQ(vx::LanguageWord(0x500A), "Spanish");
    EXPECT_EQ(vx::LanguageWord(0x0417), "");
    EXPECT_EQ(vx::LanguageWord(0xFFFF), "");
}

TEST(Language, UserLanguageTakesLcAllThenLcMessagesThenLang) {
    // LC_ALL set but empty is passed over like an unset one, so LC_MESSAGES decides; with
    // LC_MESSAGES unset, LANG decides.
    ScopedEnv all("LC_ALL", "");
    ScopedEnv messages("LC_MESSAGES", "de_DE.UTF-8");
    ScopedEnv lang("LANG", "cs_CZ.UTF-8");
    EXPECT_EQ(vx::LanguageWord(vx::UserDefaultLanguageId()), "German");
    {
        ScopedEnv allSet("LC_ALL", "pl_PL");
        EXPECT_EQ(vx::LanguageWord(vx::UserDefaultLanguageId()), "Polish");
    }
    ScopedEnv noMessages("LC_MESSAGES", nullptr);
    EXPECT_EQ(vx::LanguageWord(vx::UserDefaultLanguageId()), "Czech");
}

} // namespace
