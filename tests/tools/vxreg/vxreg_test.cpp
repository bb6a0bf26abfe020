/*
 * Runs the vxreg command-line tool as a child process and checks its exit codes, printed output
 * and the registry store it leaves behind. Every test first creates a TempHome, so the tool works
 * in a fresh store; the corrupt-store test shows that the store file is registry.db under that
 * home. Exit codes follow one pattern: 0 for success, 1 for a missing value or a failed read,
 * write or import, and 2 for bad usage or a value the settings cannot hold. Some tests bypass the
 * printed form and read the store through RegistryStore or GET_INT_KEY to check the stored bytes.
 */
#include "common/platform/paths.h"
#include "common/platform/registry_store.h"
#include "common/services/settings.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Result = vx::test::ToolResult;

// Runs the vxreg built next to this test with the current environment (VX_HOME included).
Result Vxreg(const std::vector<std::string>& args) {
    return vx::test::RunTool(vx::ProgramFolder() + "vxreg", args);
}

// Written with the short hive name HKLM; the tree output spells the same key with
// HKEY_LOCAL_MACHINE, as the first test shows.
const std::string kSettings = "HKLM\\SOFTWARE\\Tarvelon\\VXconfig\\Settings";

TEST(Vxreg, InitCreatesTheTreeOnce) {
    const vx::test::TempHome home;
    ASSERT_EQ(Vxreg({"init"}).exitCode, 0);
    const Result first = Vxreg({"tree"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // PINcode must be the first value listed under the Settings header and be stored as
    // REG_BINARY; get-code below turns those bytes back into 5827.
    EXPECT_NE(first.out.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvelon\\VXconfig\\Settings]\n"
                             "  PINcode  REG_BINARY  "),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("  ModemCom  REG_SZ  1\n"), std::string::npos) << first.out;
    EXPECT_EQ(Vxreg({"get-code", kSettings, "PINcode"}).out, "5827\n");
    // A second init must leave every value as it was, so the full tree text from the first run
    // serves as the reference.
    ASSERT_EQ(Vxreg({"init"}).exitCode, 0);
    EXPECT_EQ(Vxreg({"tree"}).out, first.out);
}

TEST(Vxreg, SetsAndGetsEachKind) {
    const vx::test::TempHome home;
    const struct {
        std::vector<std::string> set;
        std::string name;
        std::string printed;
    } cases[] = {
        {{"--string", "Zażółć gęślą"}, "Text", "Zażółć gęślą\n"},
        {{"--int", "-1"}, "Number", "4294967295\n"},
        {{"--binary", "0aFF 10"}, "Bytes", "0aff10\n"},
        {{"--string", "unnamed"}, "@", "unnamed\n"},
    };
    for (const auto& c : cases) {
        // Each value is written through HKCU\Software\Test and read back through the long hive
        // name with different case, so hive aliases and key-name case must both reach the same
        // key. Worked values: --int -1 reads back as 4294967295, the same 32 bits read as
        // unsigned; --binary "0aFF 10" drops the space and prints lowercase 0aff10; the name @
        // stands for the unnamed value.
        std::vector<std::string> args = {"set", "HKCU\\Software\\Test", c.name};
        args.insert(args.end(), c.set.begin(), c.set.end());
        const Result set = Vxreg(args);
        ASSERT_EQ(set.exitCode, 0) << set.err;
        const Result get = Vxreg({"get", "HKEY_CURRENT_USER\\SOFTWARE\\test", c.name});
        EXPECT_EQ(get.exitCode, 0) << get.err;
        EXPECT_EQ(get.out, c.printed) << c.name;
    }
    // Reading straight from the store shows that @ lives under the empty name and that string data
    // keeps a terminating zero: 8 bytes for 7 characters.
    vx::RegValue value;
    ASSERT_EQ(vx::RegistryStore().GetValue(HKEY_CURRENT_USER, "Software\\Test", "", value),
              vx::kRegSuccess);
    EXPECT_EQ(value.data, std::string("unnamed\0", 8));

    // Value names match without regard to case, so deleting text removes Text; a second delete of
    // the value that is now gone exits 1.
    EXPECT_EQ(Vxreg({"delete", "HKCU\\Software\\Test", "text"}).exitCode, 0);
    EXPECT_EQ(Vxreg({"get", "HKCU\\Software\\Test", "Text"}).exitCode, 1);
    EXPECT_EQ(Vxreg({"delete", "HKCU\\Software\\Test", "text"}).exitCode, 1);
    // Deleting a parent key takes its subkeys and their values with it, so Number under Test is
    // gone as well.
    EXPECT_EQ(Vxreg({"delete", "HKCU\\Software"}).exitCode, 0);
    EXPECT_EQ(Vxreg({"get", "HKCU\\Software\\Test", "Number"}).exitCode, 1);
}

TEST(Vxreg, UsageErrorsExitWithTwo) {
    const vx::test::TempHome home;
    // Each list is a usage mistake: no command, an unknown command, a missing name or type, two
    // types, an odd count of hex digits, a number past 32 bits, a type with no value, an
    // unsupported hive, an unknown option, and a bare hive to delete. Every one must exit 2 and
    // print something on stderr.
    const std::vector<std::string> cases[] = {
        {},
        {"frobnicate"},
        {"get", "HKCU\\A"},
        {"set", "HKCU\\A", "n"},
        {"set", "HKCU\\A", "n", "--string", "a", "--int", "1"},
        {"set", "HKCU\\A", "n", "--binary", "abc"},
        {"set", "HKCU\\A", "n", "--int", "99999999999"},
        {"set", "HKCU\\A", "n", "--string"},
        {"get", "HKEY_CLASSES_ROOT\\A", "n"},
        {"tree", "--colour"},
        {"delete", "HKLM"},
    };
    for (const auto& args : cases) {
        const Result result = Vxreg(args);
        EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "" : args[0]) << " " << args.size();
        EXPECT_FALSE(result.err.empty());
    }
}

TEST(Vxreg, CodedValues) {
    const vx::test::TempHome home;
    ASSERT_EQ(Vxreg({"init"}).exitCode, 0);
    // The lower-cased path still reaches the coded-value area because key names match without
    // regard to case.
    const std::string user = "HKEY_LOCAL_MACHINE\\software\\tarvelon\\vxconfig\\User";
    ASSERT_EQ(Vxreg({"set-code", user, "APN", "internet.example", "--pass", "abc"}).exitCode, 0);
    EXPECT_EQ(Vxreg({"get-code", user, "APN", "--pass", "abc"}).out, "internet.example\n");
    // Without the matching --pass the coded value cannot be read back, and the tool exits 1.
    EXPECT_EQ(Vxreg({"get-code", user, "APN"}).exitCode, 1);
    // ModemCom is a plain REG_SZ written by init, so get-code refuses it.
    EXPECT_EQ(Vxreg({"get-code", kSettings, "ModemCom"}).exitCode, 1);
    // Outside the settings root get-code exits 1, and its message names the root it accepts.
    const Result outside = Vxreg({"get-code", "HKCU\\Software", "x"});
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_NE(outside.err.find("SOFTWARE\\Tarvelon\\VXconfig"), std::string::npos);
}

TEST(Vxreg, ExportAndImportRestoreTheTree) {
    const vx::test::TempHome home;
    const std::string key = "HKCU\\Software\\Ąę";
    // These values exercise the export's escaping: a backslash and quotes in a string, 200 hex
    // digits (100 bytes) of binary, an integer default value, and a value name that contains CR
    // LF.
    ASSERT_EQ(Vxreg({"set", key, "Text", "--string", "C:\\Log \"x\" żółw"}).exitCode, 0);
    ASSERT_EQ(Vxreg({"set", key + "\\Sub", "Bytes", "--binary", std::string(200, 'f')}).exitCode,
              0);
    ASSERT_EQ(Vxreg({"set", key + "\\Sub", "@", "--int", "7"}).exitCode, 0);
    ASSERT_EQ(Vxreg({"set", key, "Line\r\nbreak\n", "--string", "ą"}).exitCode, 0);
    // The whole HKCU tree is the reference, so the import must recreate exactly what was there.
    const std::string before = Vxreg({"tree", "HKCU"}).out;
    for (const bool regedit4 : {false, true}) {
        const std::string file = (home.path() / "export.reg").string();
        std::vector<std::string> args = {"export", key, file};
        if (regedit4) {
            args.emplace_back("--regedit4");
        }
        ASSERT_EQ(Vxreg(args).exitCode, 0);
        const std::string bytes = vx::test::ReadFileBytes(file);
        // The Unicode form starts with the UTF-16 little-endian byte order mark FF FE; the
        // REGEDIT4 form starts with its plain-text header.
        EXPECT_EQ(bytes.substr(0, 2), regedit4 ? "RE" : "\xFF\xFE");
        if (regedit4) {
            // In REGEDIT4 the two non-ASCII characters of the key name must appear as two single
            // bytes, not in the UTF-8 form of the source string.
            EXPECT_NE(bytes.find("[HKEY_CURRENT_USER\\Software\\\xA5\xEA]"), std::string::npos);
        }
        // The key is deleted before each import, so the matching tree can only have come from the
        // file.
        ASSERT_EQ(Vxreg({"delete", key}).exitCode, 0);
        const Result import = Vxreg({"import", file});
        ASSERT_EQ(import.exitCode, 0) << import.err;
        EXPECT_EQ(Vxreg({"tree", "HKCU"}).out, before);
    }
}

TEST(Vxreg, IntegersUnderTheSettingsRootAreKeptAsTheSettingsReadThem) {
    const vx::test::TempHome home;
    ASSERT_EQ(Vxreg({"init"}).exitCode, 0);
    const Result set = Vxreg({"set", kSettings, "ModemCom", "--int", "4"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // GET_INT_KEY reads through the settings service with section Settings and default 1; getting
    // 4 shows the tool stored the integer in the form that service reads.
    EXPECT_EQ(GET_INT_KEY("Settings", "ModemCom", 1), 4);
    ASSERT_EQ(Vxreg({"set", "HKLM\\software\\tarvelon\\vxconfig", "Top", "--int", "-3"}).exitCode,
              0);
    // A null section reads a value directly under the settings root; -3 comes back signed here,
    // whereas -1 under HKCU printed as 4294967295.
    EXPECT_EQ(GET_INT_KEY(nullptr, "Top", 0), -3);
    // A number the settings cannot hold is refused rather than stored as something else.
    EXPECT_EQ(Vxreg({"set", kSettings, "ModemCom", "--int", "4294967295"}).exitCode, 2);
    // The refused set leaves the earlier 4 in place.
    EXPECT_EQ(GET_INT_KEY("Settings", "ModemCom", 1), 4);
}

TEST(Vxreg, ValuesLargerThanTheSettingsReadBackAreRefused) {
    const vx::test::TempHome home;
    // The limit is 1024 bytes of stored data. 1023 characters plus the terminating zero fit, while
    // 1024 characters do not. 2048 hex digits make 1024 bytes and fit, while 2050 make 1025 bytes
    // and are refused.
    const struct {
        std::vector<std::string> set;
        int exitCode;
    } cases[] = {
        {{"--string", std::string(1023, 'x')}, 0},
        {{"--string", std::string(1024, 'x')}, 2},
        {{"--binary", std::string(2048, 'a')}, 0},
        {{"--binary", std::string(2050, 'a')}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"set", "HKCU\\Big", "v"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        const Result result = Vxreg(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.set[1].size();
        if (c.exitCode != 0) {
            EXPECT_NE(result.err.find("the settings store keeps"), std::string::npos) << result.err;
        }
    }
    vx::RegValue value;
    ASSERT_EQ(vx::RegistryStore().GetValue(HKEY_CURRENT_USER, "Big", "v", value), vx::kRegSuccess);
    EXPECT_EQ(value.data.size(), 1024u); // the last value that fitted

    const std::string file = (home.path() / "big.reg").string();
    vx::test::WriteFileBytes(file, "REGEDIT4\r\n[HKEY_CURRENT_USER\\Big]\r\n\"w\"=\"" +
                                       std::string(1500, 'y') + "\"\r\n\"small\"=\"ok\"\r\n");
    const Result import = Vxreg({"import", file});
    // Import reports the bad line as file name and line number and exits 1, but it carries on: the
    // small value after the bad line is still stored.
    EXPECT_EQ(import.exitCode, 1);
    EXPECT_NE(import.err.find("big.reg:3:"), std::string::npos) << import.err;
    EXPECT_EQ(Vxreg({"get", "HKCU\\Big", "w"}).exitCode, 1);
    EXPECT_EQ(Vxreg({"get", "HKCU\\Big", "small"}).out, "ok\n");
}

TEST(Vxreg, ImportsOldFilesAndReportsBadLines) {
    const vx::test::TempHome home;
    // Old with its subkey, and a value in Keep, exist beforehand so that the file's deletions have
    // something to remove.
    ASSERT_EQ(Vxreg({"set", "HKCU\\Old\\Gone", "x", "--string", "1"}).exitCode, 0);
    ASSERT_EQ(Vxreg({"set", "HKCU\\Keep", "drop", "--string", "1"}).exitCode, 0);
    const std::string file = (home.path() / "old.reg").string();
    // Windows-1250 text ("Łódź"), deletions and one line that cannot be read.
    vx::test::WriteFileBytes(file, "REGEDIT4\r\n\r\n[-HKEY_CURRENT_USER\\Old]\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Keep]\r\n\"drop\"=-\r\n"
                                   "@=\"\xA3\xF3\x64\x9F\"\r\n\"bad\"=dword:zz\r\n"
                                   "\"n\"=dword:0000002a\r\n");
    const Result import = Vxreg({"import", file});
    EXPECT_EQ(import.exitCode, 1);
    EXPECT_NE(import.err.find("old.reg:8:"), std::string::npos) << import.err;
    EXPECT_EQ(Vxreg({"get", "HKCU\\Keep", "@"}).out, "Łódź\n");
    // The dword digits are hexadecimal, so 0000002a reads back as 42.
    EXPECT_EQ(Vxreg({"get", "HKCU\\Keep", "n"}).out, "42\n");
    EXPECT_EQ(Vxreg({"get", "HKCU\\Keep", "drop"}).exitCode, 1);
    // The [-...Old] line removed Old together with its subkey Gone, so tree on Old fails.
    EXPECT_EQ(Vxreg({"tree", "HKCU\\Old"}).exitCode, 1);

    // A file that starts without a header line is refused, as is a file that does not exist; both
    // exit 1.
    vx::test::WriteFileBytes(file, "[HKEY_CURRENT_USER\\Keep]\r\n");
    EXPECT_EQ(Vxreg({"import", file}).exitCode, 1);
    EXPECT_EQ(Vxreg({"import", (home.path() / "missing.reg").string()}).exitCode, 1);
}

TEST(Vxreg, CorruptStoreIsReportedNotFatal) {
    const vx::test::TempHome home;
    // Fills the store file under the temporary home with 3000 bytes of one repeated value, which
    // the tool cannot read as a store.
    vx::test::WriteFileBytes(home.path() / "registry.db", std::string(3000, '\x42'));
    const Result get = Vxreg({"get", kSettings, "ModemCom"});
    // Both the read and the write exit 1 with a message naming the store file, rather than the
    // tool crashing.
    EXPECT_EQ(get.exitCode, 1);
    EXPECT_NE(get.err.find("registry.db"), std::string::npos) << get.err;
    EXPECT_EQ(Vxreg({"set", kSettings, "x", "--string", "1"}).exitCode, 1);
}

} // namespace
