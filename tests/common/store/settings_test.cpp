#include "common/services/settings.h"

#include "common/services/log.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const std::string kRoot = vx::kStoreRoot;

// Reads a value directly from the store, bypassing the settings calls, so tests see the exact
// bytes written; the read status is ignored.
vx::RegValue Stored(const std::string& sub, const std::string& name) {
    vx::RegValue value;
    vx::RegistryStore().GetValue(HKEY_LOCAL_MACHINE, kRoot + "\\" + sub, name, value);
    return value;
}

// Reads a coded value into a 64-byte buffer and returns "<failed>" when GET_CODE_KEY returns
// false, which happens for a missing value.
std::string Code(const char* sub, const char* name) {
    std::array<char, 64> text{};
    if (!GET_CODE_KEY(sub, name, "<none>", text.data(), text.size(), vx::kStorePassPhrase)) {
        return "<failed>";
    }
    return text.data();
}

// home_ is a member, so it exists before SetUp calls INIT_KEY, and each test gets its own folder
// with the tree already created.
class Settings : public ::testing::Test {
protected:
    void SetUp() override { INIT_KEY(); }
    vx::test::TempHome home_;
};

TEST(SettingsInit, CreatesTheTreeAndItsInitialValuesOnce) {
    const vx::test::TempHome home;
    INIT_KEY();
    for (const char* sub : {"User", "Windows", "Settings", "Folders"}) {
        EXPECT_EQ(vx::RegistryStore().KeyExists(HKEY_LOCAL_MACHINE, kRoot + "\\" + sub),
                  vx::kRegSuccess)
            << sub;
    }
    EXPECT_EQ(Stored("Settings", "ModemCom").data, std::string("1\0", 2));
    EXPECT_EQ(Stored("Settings", "RS_Com").type, REG_SZ);
    EXPECT_EQ(Stored("Settings", "PINcode").type, REG_BINARY);
    EXPECT_EQ(Code("Settings", "PINcode"), "5827");
    EXPECT_EQ(Code("User", "Administrator"), vx::kAdministratorText);
    const std::string logPath = (home.path() / "Log.Txt").string();
    // The log path defaults to Log.Txt in the home folder and is stored with its zero.
    EXPECT_EQ(Stored("Folders", "LogTxt").data, logPath + '\0');

    // Values are written only into new subkeys; an emptied log path comes back.
    SET_INT_KEY("Settings", "ModemCom", 5);
    vx::RegistryStore().DeleteValue(HKEY_LOCAL_MACHINE, kRoot + "\\Settings", "PINcode");
    SET_KEY("Folders", "LogTxt", "");
    INIT_KEY();
    // A second INIT_KEY keeps the changed ModemCom and does not bring back the deleted PINcode,
    // because Settings already exists. Only the emptied LogTxt gets its default again.
    EXPECT_EQ(GET_INT_KEY("Settings", "ModemCom", 0), 5);
    EXPECT_EQ(Code("Settings", "PINcode"), "<failed>");
    EXPECT_EQ(Stored("Folders", "LogTxt").data, logPath + '\0');

    // The paths reach the log.
    Log(0, "init test line");
    // Log writes to the file whose path INIT_KEY stored.
    EXPECT_NE(vx::test::ReadFileBytes(logPath).find("init test line"), std::string::npos);
}

TEST(SettingsInit, KeepsLongPolishFilePathsTheUserSet) {
    const vx::test::TempHome home;
    INIT_KEY();
    // Over 600 characters and over 1200 bytes each, in folders of 100 two-byte letters.
    std::string segment;
    for (int i = 0; i < 100; ++i) {
        segment += "ż";
    }
    std::filesystem::path folder = home.path();
    for (int i = 0; i < 6; ++i) {
        folder /= segment;
    }
    std::filesystem::create_directories(folder);
    const struct {
        const char* name;
        std::string path;
    } files[] = {{"LogTxt", (folder / "log.txt").string()},
                 {"ErrorTxt", (folder / "error.txt").string()},
                 {"QDQNQR", (folder / "received.txt").string()}};
    for (const auto& file : files) {
        // Each path is over 1024 bytes but under 1023 characters. A limit counted in characters
        // keeps it whole, where a limit counted in bytes would cut it.
        ASSERT_GT(file.path.size(), 1024u);
        ASSERT_EQ(SET_KEY("Folders", file.name, file.path.c_str()), 0);
    }
    // A second INIT_KEY must keep these paths the user set and not replace them with defaults.
    INIT_KEY();
    for (const auto& file : files) {
        EXPECT_EQ(Stored("Folders", file.name).data, file.path + '\0') << file.name;
        EXPECT_EQ(vx::ReadSettingText("Folders", file.name, "", 1023), file.path) << file.name;
    }
    // Log, Error and RxData each write to the file named by its own Folders value.
    Log(0, "to the long log");
    Error("place", "to the long error file");
    RxData("to the long received-data file");
    EXPECT_NE(vx::test::ReadFileBytes(files[0].path).find("to the long log"), std::string::npos);
    EXPECT_NE(vx::test::ReadFileBytes(files[1].path).find("long error"), std::string::npos);
    EXPECT_NE(vx::test::ReadFileBytes(files[2].path).find("long received"), std::string::npos);
}

// Without INIT_KEY the root does not exist: GET_KEY fills in the default and returns kRegNotFound,
// SET_KEY and SET_CODE_KEY refuse, and none of them creates the root.
TEST(SettingsInit, NamedValuesNeedTheRoot) {
    const vx::test::TempHome home;
    std::array<char, 16> text{};
    EXPECT_EQ(GET_KEY("Settings", "x", "def", text.data(), text.size()), vx::kRegNotFound);
    EXPECT_STREQ(text.data(), "def");
    EXPECT_EQ(SET_KEY("Settings", "x", "v"), vx::kRegNotFound);
    EXPECT_FALSE(SET_CODE_KEY("Settings", "x", "v", vx::kStorePassPhrase));
    EXPECT_EQ(vx::RegistryStore().KeyExists(HKEY_LOCAL_MACHINE, kRoot), vx::kRegNotFound);
}

TEST_F(Settings, TextsFitTheDestinationOrKeepTheDefault) {
    ASSERT_EQ(SET_KEY("Settings", "five", "abcde"), 0);
    const struct {
        uint32_t size;
        std::string expected;
    } cases[] = {{4, "def"}, {5, "def"}, {6, "abcde"}, {1024, "abcde"}};
    for (const auto& c : cases) {
        std::array<char, 1024> text{};
        EXPECT_EQ(GET_KEY("Settings", "five", "def", text.data(), c.size), 0);
        EXPECT_EQ(std::string(text.data()), c.expected) << c.size;
    }
    // Missing subkey or value, or a value of another kind: the default with status 0.
    const unsigned char bytes[] = {1, 2};
    SET_BIN_KEY("Settings", "binary", bytes, 2);
    for (const auto& [sub, name] : {std::pair{"Nowhere", "x"}, std::pair{"Settings", "missing"},
                                    std::pair{"Settings", "binary"}}) {
        std::array<char, 16> text{};
        EXPECT_EQ(GET_KEY(sub, name, "def", text.data(), text.size()), 0);
        EXPECT_STREQ(text.data(), "def") << sub << " " << name;
    }
    // A default longer than the destination is cut, never written past it.
    std::array<char, 8> small{};
    small.fill('#');
    // Five bytes hold the four bytes of "żó" and the zero. The next letter would need two more
    // bytes, so the cut falls between characters and small[5] keeps its '#'.
    GET_KEY("Settings", "missing", "żółw123456", small.data(), 5);
    EXPECT_STREQ(small.data(), "żó");
    EXPECT_EQ(small[5], '#');
}

// SET_KEY stores at most 1023 characters, counted as characters: 1023 bytes of 'x', or 2046 bytes
// of 'ż', in each case followed by a zero.
TEST_F(Settings, LongTextsAreCutToWholeCharacters) {
    const std::string ascii(2000, 'x');
    std::string polish;
    for (int i = 0; i < 2000; ++i) {
        polish += "ż";
    }
    ASSERT_EQ(SET_KEY("Settings", "ascii", ascii.c_str()), 0);
    ASSERT_EQ(SET_KEY("Settings", "polish", polish.c_str()), 0);
    EXPECT_EQ(Stored("Settings", "ascii").data, ascii.substr(0, 1023) + '\0');
    EXPECT_EQ(Stored("Settings", "polish").data, polish.substr(0, 2 * 1023) + '\0');
    std::array<char, 1024> text{};
    GET_KEY("Settings", "ascii", "", text.data(), text.size());
    EXPECT_EQ(std::string(text.data()), ascii.substr(0, 1023));
}

// A null name means the unnamed value, and a null or empty subkey means the root itself. Subkey
// and value names match in any case.
TEST_F(Settings, NullNameIsTheUnnamedValueAndNamesIgnoreCase) {
    ASSERT_EQ(SET_KEY("Settings", nullptr, "*"), 0);
    ASSERT_EQ(SET_KEY(nullptr, nullptr, "Polski"), 0);
    EXPECT_EQ(Stored("Settings", "").data, std::string("*\0", 2));
    EXPECT_EQ(vx::RegistryStore().KeyExists(HKEY_LOCAL_MACHINE, kRoot + "\\Settings"),
              vx::kRegSuccess);
    std::array<char, 16> text{};
    GET_KEY("", nullptr, "", text.data(), text.size());
    EXPECT_STREQ(text.data(), "Polski");
    SET_INT_KEY("SETTINGS", "rs_com", 3);
    EXPECT_EQ(GET_INT_KEY("settings", "RS_COM", 0), 3);
}

// Integers are written as REG_SZ decimal text. A read gives the number only when the whole text is
// a decimal int in range. Trailing letters, an empty text, a fraction, 2147483648 (one past the
// largest int) or a 200-digit text all give the default.
TEST_F(Settings, IntegersAreDecimalText) {
    SET_INT_KEY("Settings", "seven", 7);
    EXPECT_EQ(Stored("Settings", "seven").data, std::string("7\0", 2));
    EXPECT_EQ(Stored("Settings", "seven").type, REG_SZ);
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"-5", -5},         {"12abc", 99}, {"", 99}, {"abc", 99}, {"2147483647", 2147483647},
        {"2147483648", 99}, {"1.5", 99}};
    for (const auto& c : cases) {
        SET_KEY("Settings", "n", c.text);
        EXPECT_EQ(GET_INT_KEY("Settings", "n", 99), c.expected) << c.text;
    }
    EXPECT_EQ(GET_INT_KEY("Settings", "missing", -42), -42);
    SET_KEY("Settings", "long", std::string(200, '1').c_str());
    EXPECT_EQ(GET_INT_KEY("Settings", "long", 4), 4);
}

// Floats are written with eight decimals. A read accepts a point or a comma as the separator, so
// "2,25" gives 2.25, and any trailing text gives the default.
TEST_F(Settings, FloatsHaveEightDecimals) {
    SET_FLOAT_KEY("Settings", "f", 1.5);
    EXPECT_EQ(Stored("Settings", "f").data, std::string("1.50000000\0", 11));
    SET_FLOAT_KEY("Settings", "f", -0.25);
    EXPECT_EQ(Stored("Settings", "f").data, std::string("-0.25000000\0", 12));
    EXPECT_EQ(GET_FLOAT_KEY("Settings", "f", 9.0), -0.25f);
    const struct {
        const char* text;
        float expected;
    } cases[] = {{"abc", 9.0f}, {"2,25", 2.25f}, {"0.1", 0.1f}, {"", 9.0f}, {"1.5x", 9.0f}};
    for (const auto& c : cases) {
        SET_KEY("Settings", "f", c.text);
        EXPECT_EQ(GET_FLOAT_KEY("Settings", "f", 9.0), c.expected) << c.text;
    }
    // Where the locale's separator is a comma, that is what is written.
    for (const char* locale : {"pl_PL.UTF-8", "de_DE.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, locale) != nullptr) {
            SET_FLOAT_KEY("Settings", "f", 1.5);
            // The locale is set back to "C" before the check so that later code does not run with
            // it. The loop stops at the first locale the system has, and nothing is checked if it
            // has neither.
            std::setlocale(LC_NUMERIC, "C");
            EXPECT_EQ(Stored("Settings", "f").data, std::string("1,50000000\0", 11));
            break;
        }
    }
}

// TKey's methods give the same results as the named calls. A coded value also round-trips with a
// pass phrase other than kStorePassPhrase.
TEST_F(Settings, ObjectFormForwards) {
    TKey key;
    EXPECT_EQ(key.Init(), 0);
    EXPECT_EQ(key.Set("Windows", "Title", "Okno"), 0);
    std::array<char, 16> text{};
    EXPECT_EQ(key.Get("Windows", "Title", "", text.data(), text.size()), 0);
    EXPECT_STREQ(text.data(), "Okno");
    key.SetInt("Windows", "Info_X", 140);
    EXPECT_EQ(key.GetInt("Windows", "Info_X", 100), 140);
    EXPECT_TRUE(key.SetCode("User", "Password", "tajne", "other pass"));
    EXPECT_TRUE(key.GetCode("User", "Password", "", text.data(), text.size(), "other pass"));
    EXPECT_STREQ(text.data(), "tajne");
}

// With a corrupt registry.db, INIT_KEY still returns 0. GET_KEY returns the default with
// kRegBadDatabase, writes fail, GET_ANY_KEY returns -1, the file keeps its bytes, and Log.Txt in
// the home folder names the file.
TEST(SettingsBrokenStore, CorruptFileGivesDefaultsAndOneLogLine) {
    const vx::test::TempHome home;
    const std::string garbage(4096, '\x11');
    vx::test::WriteFileBytes(home.path() / "registry.db", garbage);
    EXPECT_EQ(INIT_KEY(), 0);
    std::array<char, 16> text{};
    EXPECT_EQ(GET_KEY("Settings", "x", "def", text.data(), text.size()), vx::kRegBadDatabase);
    EXPECT_STREQ(text.data(), "def");
    EXPECT_EQ(GET_INT_KEY("Settings", "ModemCom", 7), 7);
    EXPECT_EQ(SET_KEY("Settings", "x", "v"), vx::kRegBadDatabase);
    EXPECT_FALSE(SET_CODE_KEY("Settings", "x", "v", vx::kStorePassPhrase));
    EXPECT_EQ(GET_ANY_KEY(HKEY_LOCAL_MACHINE, kRoot.c_str(), nullptr, text.data(), 16, REG_SZ), -1);
    EXPECT_EQ(vx::test::ReadFileBytes(home.path() / "registry.db"), garbage);
    const std::string log = vx::test::ReadFileBytes(home.path() / "Log.Txt");
    EXPECT_NE(log.find("registry.db"), std::string::npos) << log;
}

// With a VX_HOME that cannot be created, INIT_KEY still returns 0, integer reads give the default,
// SET_KEY returns a nonzero status, and SET_ANY_KEY returns -1.
TEST(SettingsBrokenStore, FolderThatCannotBeWrittenGivesDefaults) {
    const vx::test::TempHome home;
    setenv("VX_HOME", "/proc/self/no-such-folder", 1);
    EXPECT_EQ(INIT_KEY(), 0);
    EXPECT_EQ(GET_INT_KEY("Settings", "ModemCom", 7), 7);
    EXPECT_NE(SET_KEY("Settings", "x", "v"), 0);
    EXPECT_EQ(SET_ANY_KEY(HKEY_CURRENT_USER, "A", "x", "v", 1, REG_SZ), -1);
}

} // namespace
