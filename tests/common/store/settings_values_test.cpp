/*
 * Tests the settings functions against the store inside a scratch home. It covers binary values of
 * up to 1024 bytes, pass-phrase coded texts with their block padding, cutting and old encoding,
 * raw reads and writes under any root and path, and enumeration of subkeys and values. Each test
 * of the fixture starts from its own TempHome followed by INIT_KEY(), so nothing written in one
 * test reaches another. Stored() reads a value straight from RegistryStore, bypassing the settings
 * functions, so a test can check the raw type and bytes that were written.
 */
#include "common/services/settings.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Path under HKEY_LOCAL_MACHINE that holds the settings subkeys; Stored() and the enumeration test
// append "\\" and a subkey name to it.
const std::string kRoot = vx::kStoreRoot;

// The result of GetValue is ignored, so a missing value comes back default-constructed; the tests
// read type 0 as "nothing stored".
vx::RegValue Stored(const std::string& sub, const std::string& name) {
    vx::RegValue value;
    vx::RegistryStore().GetValue(HKEY_LOCAL_MACHINE, kRoot + "\\" + sub, name, value);
    return value;
}

// home_ is a member, so it is constructed before SetUp runs, and INIT_KEY() then sets up the store
// inside the scratch home.
class SettingsValues : public ::testing::Test {
protected:
    void SetUp() override { INIT_KEY(); }
    vx::test::TempHome home_;
};

TEST_F(SettingsValues, BinaryValuesOfOneTo1024Bytes) {
    std::vector<unsigned char> bytes(1024);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The product i * 7 is cut to a byte, which gives a varied pattern: bytes 1 to 3 are 7, 14
        // and 21, the values the short read below expects.
        bytes[i] = static_cast<unsigned char>(i * 7);
    }
    ASSERT_EQ(SET_BIN_KEY("Settings", "b", bytes.data(), 1024), 0);
    std::vector<unsigned char> read(1024);
    ASSERT_TRUE(GET_BIN_KEY("Settings", "b", read.data(), 1024));
    EXPECT_EQ(read, bytes);

    // 1025 bytes is one byte past the limit, so the write is refused with kRegInvalidParameter and
    // no value named "big" is created.
    EXPECT_EQ(SET_BIN_KEY("Settings", "big", bytes.data(), 1025), vx::kRegInvalidParameter);
    EXPECT_EQ(Stored("Settings", "big").type, 0u);

    // Asking for more than is stored: the rest is zero, never stale memory.
    ASSERT_EQ(SET_BIN_KEY("Settings", "three", bytes.data() + 1, 3), 0);
    std::array<unsigned char, 6> six{};
    // The buffer is filled with 0xEE first so that any byte the read leaves unset stays visible;
    // the value "three" holds bytes[1..3], that is 7, 14 and 21, and the other three bytes must
    // come back as 0.
    six.fill(0xEE);
    ASSERT_TRUE(GET_BIN_KEY("Settings", "three", six.data(), 6));
    EXPECT_EQ(six, (std::array<unsigned char, 6>{7, 14, 21, 0, 0, 0}));

    // Length 0 stores nothing but creates the subkey.
    EXPECT_EQ(SET_BIN_KEY("NewSub", "zero", bytes.data(), 0), 0);
    // The subkey must exist even though the value itself was not stored.
    EXPECT_EQ(vx::RegistryStore().KeyExists(HKEY_LOCAL_MACHINE, kRoot + "\\NewSub"),
              vx::kRegSuccess);
    EXPECT_EQ(Stored("NewSub", "zero").type, 0u);

    // Missing or not binary: false and the destination untouched.
    SET_KEY("Settings", "text", "abc");
    // Both a REG_SZ value and an absent one fail; six[0] still holding 0xEE shows that the reader
    // wrote nothing before it gave up.
    for (const char* name : {"text", "missing"}) {
        six.fill(0xEE);
        EXPECT_FALSE(GET_BIN_KEY("Settings", name, six.data(), 6)) << name;
        EXPECT_EQ(six[0], 0xEE) << name;
    }
}

TEST_F(SettingsValues, CodedTextsRoundTrip) {
    const std::string polish = "Zażółć gęślą jaźń";
    // The Polish text is UTF-8 with multi-byte letters; the stored form must be REG_BINARY, a
    // whole number of 8-byte blocks, and must not contain the plain text.
    ASSERT_TRUE(SET_CODE_KEY("User", "Haslo", polish.c_str(), vx::kStorePassPhrase));
    EXPECT_EQ(Stored("User", "Haslo").type, REG_BINARY);
    EXPECT_EQ(Stored("User", "Haslo").data.size() % 8, 0u);
    EXPECT_EQ(Stored("User", "Haslo").data.find("gęślą"), std::string::npos);
    std::array<char, 64> text{};
    ASSERT_TRUE(GET_CODE_KEY("User", "Haslo", "", text.data(), text.size(), vx::kStorePassPhrase));
    EXPECT_EQ(std::string(text.data()), polish);

    // An empty text is one block.
    ASSERT_TRUE(SET_CODE_KEY("User", "Empty", "", vx::kStorePassPhrase));
    // Even an empty text is stored as one full 8-byte block, and reading it back gives "" rather
    // than the default "def".
    EXPECT_EQ(Stored("User", "Empty").data.size(), 8u);
    ASSERT_TRUE(
        GET_CODE_KEY("User", "Empty", "def", text.data(), text.size(), vx::kStorePassPhrase));
    EXPECT_STREQ(text.data(), "");
}

TEST_F(SettingsValues, CodedTextsThatCannotBeReadKeepTheDefault) {
    SET_CODE_KEY("User", "Secret", "1234", vx::kStorePassPhrase);
    SET_KEY("User", "Plain", "1234");
    // Three ways a coded read can fail: the wrong pass phrase, a plain REG_SZ value and a missing
    // value; each must return false and leave the default "def" in the buffer.
    const struct {
        const char* name;
        const char* pass;
    } cases[] = {{"Secret", "wrong pass"},
                 {"Plain", vx::kStorePassPhrase},
                 {"Missing", vx::kStorePassPhrase}};
    for (const auto& c : cases) {
        std::array<char, 16> text{};
        EXPECT_FALSE(GET_CODE_KEY("User", c.name, "def", text.data(), text.size(), c.pass))
            << c.name;
        EXPECT_STREQ(text.data(), "def") << c.name;
    }
}

TEST_F(SettingsValues, CodedTextsAtTheMaximumReadBackWhole) {
    std::string polishPass;
    for (int i = 0; i < 16; ++i) {
        // Sixteen copies of the two letters "ął" make 32 characters of 2 UTF-8 bytes each, 64
        // bytes in all, which fits the 128-byte maximum.
        polishPass += "ął";
    }
    const struct {
        std::string stored;
        uint32_t maxLength;
        std::string expected;
    } cases[] = {
        {std::string(32, 'p'), 32, std::string(32, 'p')}, // module password at its limit
        {"abcdefghijklmnopqrstuvwxyz0123", 16, "abcdefghijklmnop"},
        {polishPass, 128, polishPass}, // 32 characters need 64 bytes
        {"ąąą", 5, "ąą"},              // a cut never splits a character
        {"krótki", 32, "krótki"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SET_CODE_KEY("User", "SelPass", c.stored.c_str(), vx::kStorePassPhrase));
        // The buffer is 8 bytes longer than maxLength and filled with '#', so any write past the
        // maximum would change text[maxLength]. Worked case: "ąąą" with maximum 5 reads back the 4
        // bytes of "ąą" with a zero at index 4, because half of a third ą does not fit.
        std::vector<char> text(c.maxLength + 8, '#');
        ASSERT_TRUE(
            GET_CODE_KEY("User", "SelPass", "", text.data(), c.maxLength, vx::kStorePassPhrase));
        // For the 30-character text with maximum 16, exactly 16 characters come back and no zero
        // follows, since the expected size equals the maximum.
        const std::string read(text.data(), c.expected.size());
        EXPECT_EQ(read, c.expected) << c.stored;
        // The zero follows when it fits; nothing is written past the maximum.
        if (c.expected.size() < c.maxLength) {
            EXPECT_EQ(text[c.expected.size()], '\0') << c.stored;
        }
        EXPECT_EQ(text[c.maxLength], '#') << c.stored;
    }
}

TEST_F(SettingsValues, CodedTextsOfTheOldPlatformAreReadAsWindows1250) {
    // "Pompa łódź" as the old platform stored it.
    ASSERT_TRUE(SET_CODE_KEY("Settings", "SelName", "Pompa \xB3\xF3" "d\x9F", vx::kStorePassPhrase));
    std::array<char, 64> text{};
    // Passing size() - 1 keeps the last byte of the zero-filled array as a terminator.
    ASSERT_TRUE(GET_CODE_KEY("Settings", "SelName", "", text.data(), text.size() - 1,
                             vx::kStorePassPhrase));
    EXPECT_STREQ(text.data(), "Pompa łódź");
}

TEST_F(SettingsValues, CodedTextsAreCutToFit) {
    // The longest text still gives a ciphertext that can be read back.
    const std::string longText(2000, 'q');
    // A 2000-character text is cut on write; the ciphertext stays within 1024 bytes and reads back
    // as exactly the first 1022 characters.
    ASSERT_TRUE(SET_CODE_KEY("User", "Long", longText.c_str(), vx::kStorePassPhrase));
    EXPECT_LE(Stored("User", "Long").data.size(), 1024u);
    std::vector<char> all(1100);
    ASSERT_TRUE(GET_CODE_KEY("User", "Long", "", all.data(), 1100, vx::kStorePassPhrase));
    EXPECT_EQ(std::string(all.data()), longText.substr(0, 1022));
}

TEST_F(SettingsValues, AnyRootAndPath) {
    const std::string path = "Software\\Other\\Product";
    // Writing "abc" as REG_SZ returns 4, which matches the three letters plus their zero; type 2
    // and the unknown root 0x12345 both return -1.
    EXPECT_EQ(SET_ANY_KEY(HKEY_CURRENT_USER, path.c_str(), "Name", "abc", 3, REG_SZ), 4);
    const uint32_t number = 0x01020304;
    EXPECT_EQ(SET_ANY_KEY(HKEY_CURRENT_USER, path.c_str(), "Num", &number, 4, REG_DWORD), 4);
    EXPECT_EQ(SET_ANY_KEY(HKEY_CURRENT_USER, path.c_str(), "x", "abc", 3, 2), -1);
    EXPECT_EQ(SET_ANY_KEY(0x12345, path.c_str(), "x", "abc", 3, REG_SZ), -1);

    std::array<char, 8> text{};
    // The value was written as "Name" but is read as "name" and still found, so value names match
    // without regard to case.
    EXPECT_EQ(GET_ANY_KEY(HKEY_CURRENT_USER, path.c_str(), "name", text.data(), 8, REG_SZ), 4);
    EXPECT_STREQ(text.data(), "abc");
    // No room for the text and its zero.
    EXPECT_EQ(GET_ANY_KEY(HKEY_CURRENT_USER, path.c_str(), "Name", text.data(), 4, REG_SZ), -1);
    uint32_t read = 0;
    // The DWORD goes back and forth as 4 raw bytes, so the same number comes back.
    EXPECT_EQ(GET_ANY_KEY(HKEY_CURRENT_USER, path.c_str(), "Num", &read, 4, REG_DWORD), 4);
    EXPECT_EQ(read, number);

    // Type 2 fails at once with the first byte cleared; reads never create keys.
    text.fill('#');
    EXPECT_EQ(GET_ANY_KEY(HKEY_CURRENT_USER, path.c_str(), "Name", text.data(), 8, 2), -1);
    EXPECT_EQ(text[0], '\0');
    // The path was never written, so the read fails, and KeyExists afterwards confirms that the
    // read did not create it.
    EXPECT_EQ(GET_ANY_KEY(HKEY_CURRENT_USER, "Software\\None", "x", text.data(), 8, REG_SZ), -1);
    EXPECT_EQ(vx::RegistryStore().KeyExists(HKEY_CURRENT_USER, "Software\\None"), vx::kRegNotFound);
}

TEST_F(SettingsValues, EnumeratesKeysAndValues) {
    const std::string root = kRoot;
    std::vector<std::string> keys;
    std::array<char, 256> name{};
    // ENUM_KEYS returns false past the last subkey, so the loop collects names by index until the
    // first miss; after INIT_KEY in a fresh home they come out in this order.
    for (uint32_t i = 0; ENUM_KEYS(HKEY_LOCAL_MACHINE, root.c_str(), name.data(), i); ++i) {
        keys.emplace_back(name.data());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Folders", "Settings", "User", "Windows"}));
    EXPECT_FALSE(ENUM_KEYS(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", name.data(), 0));

    const std::string settings = root + "\\Settings";
    // ENUM_VALUES returns the type of the value at the given index and copies its name. It returns
    // 0 when the index is past the end or the name does not fit the buffer.
    EXPECT_EQ(ENUM_VALUES(HKEY_LOCAL_MACHINE, settings.c_str(), name.data(), 256, 0), REG_BINARY);
    EXPECT_STREQ(name.data(), "PINcode");
    EXPECT_EQ(ENUM_VALUES(HKEY_LOCAL_MACHINE, settings.c_str(), name.data(), 256, 1), REG_SZ);
    EXPECT_STREQ(name.data(), "ModemCom");
    // "ModemCom" needs nine bytes with its zero.
    EXPECT_EQ(ENUM_VALUES(HKEY_LOCAL_MACHINE, settings.c_str(), name.data(), 8, 1), 0u);
    EXPECT_EQ(ENUM_VALUES(HKEY_LOCAL_MACHINE, settings.c_str(), name.data(), 9, 1), REG_SZ);
    // There is no value at index 3 of Settings, so the result is 0.
    EXPECT_EQ(ENUM_VALUES(HKEY_LOCAL_MACHINE, settings.c_str(), name.data(), 256, 3), 0u);

    // Values beyond what the settings functions read back do not count.
    const std::string big = "Software\\Big";
    const vx::RegistryStore store;
    std::string polish;
    // 1023 copies of the two-byte ą make a 2046-byte string. With its zero this value still
    // counts, but one more ą (2049 bytes with the zero) does not.
    for (int i = 0; i < 1023; ++i) {
        polish += "ą";
    }
    const struct {
        uint32_t type;
        std::string data;
        uint32_t expected;
    } cases[] = {
        {REG_BINARY, std::string(1024, 'b'), REG_BINARY},
        {REG_BINARY, std::string(1025, 'b'), 0},
        {REG_SZ, polish + '\0', REG_SZ},
        {REG_SZ, polish + "ą" + '\0', 0},
    };
    for (const auto& c : cases) {
        // Every case overwrites the same value "v", so index 0 always sees only the current case's
        // type and size.
        ASSERT_EQ(store.SetValue(HKEY_CURRENT_USER, big, "v", c.type, c.data), vx::kRegSuccess);
        EXPECT_EQ(ENUM_VALUES(HKEY_CURRENT_USER, big.c_str(), name.data(), 256, 0), c.expected)
            << c.data.size();
    }
}

} // namespace
