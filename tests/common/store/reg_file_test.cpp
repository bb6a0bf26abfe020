#include "common/platform/reg_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vx::RegFile;
using vx::RegFileFormat;
using vx::RegFileKey;
using vx::RegFileValue;

RegFile Sample(RegFileFormat format) {
    RegFile file;
    file.format = format;
    RegFileKey key;
    key.hive = HKEY_CURRENT_USER;
    key.path = "Software\\Zażółć";
    key.values = {
        {"", false, REG_SZ, std::string("domyślny\0", 10)},
        {"quote\"back\\slash", false, REG_SZ, std::string("C:\\Log \"x\"\0", 11)},
        {"line break", false, REG_SZ, std::string("a\r\nb\0", 6)},
        {"no zero", false, REG_SZ, "abc"},
        {"number", false, REG_DWORD, std::string("\x0a\0\0\x80", 4)},
        {"short number", false, REG_DWORD, std::string("\x01\x02", 2)},
        {"long binary", false, REG_BINARY, std::string(100, '\xA5')},
        {"empty binary", false, REG_BINARY, ""},
        {"gone", true, REG_SZ, ""},
    };
    file.keys.push_back(key);
    RegFileKey removed;
    removed.hive = HKEY_LOCAL_MACHINE;
    removed.path = "SOFTWARE\\Old";
    removed.remove = true;
    file.keys.push_back(removed);
    RegFileKey hive;
    hive.hive = HKEY_LOCAL_MACHINE;
    file.keys.push_back(hive);
    return file;
}

TEST(RegFile, WrittenFilesReadBackTheSame) {
    for (const RegFileFormat format : {RegFileFormat::Regedit4, RegFileFormat::Version5}) {
        RegFile expected = Sample(format);
        // A text without its terminating zero comes back with one.
        expected.keys[0].values[3].data += '\0';
        const std::string bytes = vx::WriteRegFile(Sample(format));
        if (format == RegFileFormat::Version5) {
            EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
        } else {
            EXPECT_EQ(bytes.substr(0, 10), "REGEDIT4\r\n");
            EXPECT_NE(bytes.find("\"number\"=dword:8000000a\r\n"), std::string::npos);
            EXPECT_NE(bytes.find("@=\"domyślny\"\r\n"), std::string::npos);
            EXPECT_NE(bytes.find(",\\\r\n  a5,"), std::string::npos);
        }
        RegFile read;
        std::vector<vx::RegFileProblem> problems;
        ASSERT_TRUE(vx::ParseRegFile(bytes, read, problems));
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(read, expected);
    }
}

TEST(RegFile, ReadsWindows1250AndHandWrittenForms) {
    // "Łódź" in Windows-1250, LF line ends, a continuation and spaces around '='.
    const std::string bytes = "REGEDIT4\n\n; comment\n[HKLM\\SOFTWARE\\\xA3\xF3\x64\x9F]\n"
                              "\"Miasto\" = \"\xA3\xF3\x64\x9F\"\n"
                              "\"bin\"=hex:01,02,\\\n    03\n"
                              "\"n\"=dword:1F\n"
                              "\"text\"=hex(1):41,42,00\n";
    RegFile file;
    std::vector<vx::RegFileProblem> problems;
    ASSERT_TRUE(vx::ParseRegFile(bytes, file, problems));
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(file.keys.size(), 1u);
    EXPECT_EQ(file.keys[0].hive, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(file.keys[0].path, "SOFTWARE\\Łódź");
    const std::vector<RegFileValue> expected = {
        {"Miasto", false, REG_SZ, std::string("Łódź\0", 8)},
        {"bin", false, REG_BINARY, "\x01\x02\x03"},
        {"n", false, REG_DWORD, std::string("\x1F\0\0\0", 4)},
        {"text", false, REG_SZ, std::string("AB\0", 3)},
    };
    EXPECT_EQ(file.keys[0].values, expected);
}

TEST(RegFile, SkipsLinesItCannotReadAndSaysWhich) {
    const struct {
        std::string line;
        bool problem;
    } cases[] = {
        {"\"a\"=\"unterminated", true},
        {"\"a\"=dword:123456789", true},
        {"\"a\"=dword:xyz", true},
        {"\"a\"=hex:1,2x", true},
        {"\"a\"=hex(7):00,00", true},
        {"\"a\"=hex(:00", true},
        {"\"a\"", true},
        {"\"a\"=\"x\" trailing", true},
        {"garbage", true},
        {"[HKEY_CLASSES_ROOT\\x]", true},
        {"[HKCU\\unclosed", true},
        {"\"a\"=-", false},
        {"@=\"\"", false},
        {"\"a\"=hex:", false},
    };
    for (const auto& c : cases) {
        const std::string bytes = "REGEDIT4\r\n[HKCU\\K]\r\n" + c.line + "\r\n\"after\"=\"ok\"\r\n";
        RegFile file;
        std::vector<vx::RegFileProblem> problems;
        ASSERT_TRUE(vx::ParseRegFile(bytes, file, problems)) << c.line;
        EXPECT_EQ(!problems.empty(), c.problem) << c.line;
        if (c.problem && c.line.front() != '[') {
            EXPECT_EQ(problems.front().line, 3u) << c.line;
            // The line after a bad one is still read.
            ASSERT_FALSE(file.keys.empty());
            EXPECT_EQ(file.keys[0].values.back().name, "after") << c.line;
        }
    }
}

TEST(RegFile, RejectsFilesWithoutAHeader) {
    for (const std::string& bytes : {std::string(), std::string("[HKCU\\K]\r\n"),
                                     std::string("REGEDIT5\r\n"), std::string("\xFF\xFE", 2)}) {
        RegFile file;
        std::vector<vx::RegFileProblem> problems;
        EXPECT_FALSE(vx::ParseRegFile(bytes, file, problems)) << bytes;
    }
}

} // namespace
