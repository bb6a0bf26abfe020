/*
 * Tests the conversion between RegFile structures and the bytes of a .reg text file in both the
 * REGEDIT4 and the Version 5 format. Sample builds one structure that the round-trip test writes
 * with WriteRegFile and reads back with ParseRegFile, expecting an equal result. The other tests
 * give hand-built bytes to ParseRegFile and check the parsed keys and the RegFileProblem entries
 * it reports. In these tests ParseRegFile returns false only for a file without an accepted
 * header; a bad line inside an accepted file becomes a problem and is skipped. WriteRegFile
 * signals failure through its bool result and a text reason.
 */
#include "common/platform/reg_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vx::RegFile;
using vx::RegFileFormat;
using vx::RegFileKey;
using vx::RegFileValue;

// Builds one file with the cases the writer must escape or encode: an unnamed value, names with
// CR/LF, quotes and backslashes, non-ASCII text, a REG_SZ without its zero, DWORDs of four and of
// two bytes, a 100-byte binary, an empty binary, a value deletion, a key deletion and a key with
// only a hive. Most REG_SZ lengths count the UTF-8 bytes plus one zero; for example, "ąb" is 3
// bytes and the zero makes 4.
RegFile Sample(RegFileFormat format) {
    RegFile file;
    file.format = format;
    RegFileKey key;
    key.hive = HKEY_CURRENT_USER;
    key.path = "Software\\Zażółć";
    key.values = {
        {"", false, REG_SZ, std::string("domyślny\0", 10)},
        {"wiersz\r\ndrugi\n", false, REG_SZ, std::string("x\0", 2)},
        {"back\\r", false, REG_SZ, std::string("ąb\0", 4)},
        {"cyrillic text", false, REG_SZ, std::string("Прочее\0", 13)},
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
    // A key with no path stands for the bare hive, and it must also survive the round trip.
    file.keys.push_back(hive);
    return file;
}

TEST(RegFile, WrittenFilesReadBackTheSame) {
    for (const RegFileFormat format : {RegFileFormat::Regedit4, RegFileFormat::Version5}) {
        RegFile expected = Sample(format);
        // A text without its terminating zero comes back with one.
        expected.keys[0].values[6].data += '\0';
        std::string bytes;
        std::string problem;
        // The writer gets a fresh Sample rather than expected, so only the comparison after
        // reading sees the zero added to the "no zero" value.
        ASSERT_TRUE(vx::WriteRegFile(Sample(format), bytes, problem)) << problem;
        if (format == RegFileFormat::Version5) {
            // Version 5 output starts with the UTF-16 little-endian byte order mark FF FE.
            EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
        } else {
            EXPECT_EQ(bytes.substr(0, 10), "REGEDIT4\r\n");
            // The stored bytes 0a 00 00 80 are read little-endian as 0x8000000A and written as
            // eight lowercase hex digits.
            EXPECT_NE(bytes.find("\"number\"=dword:8000000a\r\n"), std::string::npos);
            EXPECT_NE(bytes.find("@=\"domy\x9Clny\"\r\n"), std::string::npos); // Windows-1250
            // The 100 bytes do not fit on one line, so the writer ends the line with a backslash
            // and CRLF and indents the next byte by two spaces.
            EXPECT_NE(bytes.find(",\\\r\n  a5,"), std::string::npos);
        }
        RegFile read;
        std::vector<vx::RegFileProblem> problems;
        ASSERT_TRUE(vx::ParseRegFile(bytes, read, problems));
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(read, expected);
    }
}

// REGEDIT4 output is 8-bit Windows-1250 text, so a key path or value name can be written only if
// it has an exact form in that code page.
TEST(RegFile, Regedit4IsWrittenInWindows1250AndRefusesNamesItCannotHold) {
    RegFile file;
    file.format = RegFileFormat::Regedit4;
    RegFileKey key;
    key.hive = HKEY_LOCAL_MACHINE;
    key.path = "SOFTWARE\\Łódź";
    key.values = {{"Miasto", false, REG_SZ, std::string("Łódź\0", 8)},
                  // Its 8-bit bytes would read as UTF-8 "ł": kept exact as hex(1).
                  {"Ambiguous", false, REG_SZ, std::string("Ĺ‚\0", 6)}};
    file.keys.push_back(key);
    std::string bytes;
    std::string problem;
    ASSERT_TRUE(vx::WriteRegFile(file, bytes, problem)) << problem;
    // The key path and the value text are both written as the same four Windows-1250 bytes, not as
    // UTF-8.
    EXPECT_NE(bytes.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\\xA3\xF3\x64\x9F]\r\n"
                         "\"Miasto\"=\"\xA3\xF3\x64\x9F\"\r\n"),
              std::string::npos);
    RegFile read;
    std::vector<vx::RegFileProblem> problems;
    ASSERT_TRUE(vx::ParseRegFile(bytes, read, problems));
    // Reading the bytes back gives an equal structure, so the reader turns these 8-bit bytes back
    // into the same UTF-8 text.
    EXPECT_EQ(read, file);

    EXPECT_NE(bytes.find("\"Ambiguous\"=hex(1):"), std::string::npos);

    // A name without a faithful 8-bit form has none: the file is refused, with the reason.
    for (const std::string name : {"Имя", "Ĺ‚"}) {
        // Each attempt starts from a copy of the file that was just written without error, so only
        // the added name can cause the refusal.
        RegFile named = file;
        named.keys[0].values.push_back({name, false, REG_SZ, std::string("x\0", 2)});
        EXPECT_FALSE(vx::WriteRegFile(named, bytes, problem)) << name;
        EXPECT_NE(problem.find(name), std::string::npos) << problem;
        // The reason has to name the value and point to the Version 5.00 format, and the same file
        // is then accepted in that format.
        EXPECT_NE(problem.find("Version 5.00"), std::string::npos) << problem;
        named.format = RegFileFormat::Version5;
        EXPECT_TRUE(vx::WriteRegFile(named, bytes, problem)) << problem;
    }
}

// ParseRegFile skips any value longer than the settings store keeps, with one problem for each
// skipped value. Binary data may hold 1024 bytes. Text may hold 1023 characters, counted as
// characters, so 1023 two-byte letters (2046 bytes) pass, while 1024 ASCII letters fail.
TEST(RegFile, ValuesLargerThanTheStoreReadsBackAreSkipped) {
    // Builds hex data of count zero bytes; for example, count 3 gives "hex:00,00,00".
    const auto hexBytes = [](int count) {
        std::string data = "hex:00";
        for (int i = 1; i < count; ++i) {
            data += ",00";
        }
        return data;
    };
    std::string polish;
    for (int i = 0; i < 1023; ++i) {
        polish += "ą";
    }
    const struct {
        std::string data;
        bool problem;
    } cases[] = {
        {hexBytes(1024), false},
        {hexBytes(1025), true},
        {"\"" + std::string(1023, 'x') + "\"", false},
        {"\"" + std::string(1024, 'x') + "\"", true},
        {"\"" + polish + "\"", false}, // 1023 characters in 2046 bytes
        {"\"" + polish + "ą\"", true},
    };
    for (const auto& c : cases) {
        // Each case is a small REGEDIT4 file with one key and the single value "v", so an empty
        // value list shows that the value was skipped.
        const std::string bytes = "REGEDIT4\r\n[HKCU\\K]\r\n\"v\"=" + c.data + "\r\n";
        RegFile file;
        std::vector<vx::RegFileProblem> problems;
        ASSERT_TRUE(vx::ParseRegFile(bytes, file, problems));
        ASSERT_EQ(file.keys.size(), 1u);
        EXPECT_EQ(file.keys[0].values.empty(), c.problem) << c.data.size();
        ASSERT_EQ(problems.size(), c.problem ? 1u : 0u) << c.data.size();
        if (c.problem) {
            EXPECT_NE(problems[0].message.find("the settings store keeps"), std::string::npos);
        }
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
    // dword:1F becomes the little-endian bytes 1F 00 00 00, hex(1) becomes REG_SZ with its bytes
    // as written, the continued hex line joins into three bytes, and the Windows-1250 text becomes
    // 7 UTF-8 bytes plus a zero.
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
        // Only non-bracket lines get the line-number and recovery checks; for a bad key header the
        // test only checks that a problem was reported.
        if (c.problem && c.line.front() != '[') {
            EXPECT_EQ(problems.front().line, 3u) << c.line;
            // The line after a bad one is still read.
            ASSERT_FALSE(file.keys.empty());
            EXPECT_EQ(file.keys[0].values.back().name, "after") << c.line;
        }
    }
}

// Empty input, a file that starts with a key, an unknown header word and a bare byte order mark
// all make ParseRegFile return false.
TEST(RegFile, RejectsFilesWithoutAHeader) {
    for (const std::string& bytes : {std::string(), std::string("[HKCU\\K]\r\n"),
                                     std::string("REGEDIT5\r\n"), std::string("\xFF\xFE", 2)}) {
        RegFile file;
        std::vector<vx::RegFileProblem> problems;
        EXPECT_FALSE(vx::ParseRegFile(bytes, file, problems)) << bytes;
    }
}

} // namespace
