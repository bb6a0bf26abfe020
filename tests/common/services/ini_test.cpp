/*
 * Tests the INI layer in two parts. IniDocument is built from text, read with Find, ReadString,
 * Sections and ReadSection, edited with WriteString, and read back as bytes through Text().
 * IniFile ties the same reads and writes to a path on disk; the tests check decoding, replacement
 * through a temporary file, kept permissions and missing or blocked paths. Most tests are tables:
 * every row goes through the same call, and the failure message names the row.
 */
#include "common/platform/ini_file.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::string_view_literals;

// One sample covers good and malformed lines alike: text before any section, a line without '=',
// an empty key, an unclosed header, duplicate keys and duplicate sections. The embedded zero byte
// stays in the data only because the sv literal keeps its full length; a plain C string would end
// there.
constexpr std::string_view kSample = "; settings of the tool\r\n"
                                     "stray=before any section\r\n"
                                     "[Language]\r\n"
                                     "Set = 2 \r\n"
                                     "1=Polski;Arial;238;8\r\n"
                                     "Empty=\r\n"
                                     "no equals sign here\r\n"
                                     "=value without key\r\n"
                                     "[bad section\r\n"
                                     "x=in the unclosed section\r\n"
                                     "]y=not a section\r\n"
                                     "\x01\xFF\x00junk\r\n"
                                     "[VX_Info]\r\n"
                                     "  OK____  =  Dobrze ; Good  \r\n"
                                     "dup=first\r\n"
                                     "DUP=second\r\n"
                                     "\r\n"
                                     "[vx_info]\r\n"
                                     "later=from the second copy\r\n"sv;

TEST(IniDocument, ReadsWithProfileStringRules) {
    const vx::IniDocument doc(kSample);
    struct Case {
        const char* section;
        const char* key;
        // nullopt means the key is absent, which differs from "" for a key that is present but
        // empty.
        std::optional<std::string> expected;
    };
    // Expected rules: section and key names match ignoring case, and keys and values lose their
    // surrounding spaces ("Set = 2 " reads "2"). A ';' inside a value is kept. Lines before the
    // first header, without '=' or with an empty key cannot be reached. "[bad section" opens
    // nothing, so the lines after it stay in Language, and only the first duplicate key counts.
    const Case cases[] = {
        {"LANGUAGE", "set", "2"},
        {"language", "1", "Polski;Arial;238;8"},
        {"Language", "Empty", ""},             // exists, empty
        {"Language", "Missing", std::nullopt}, // missing
        {"Language", "no equals sign here", std::nullopt},
        {"Language", "", std::nullopt},
        {"", "stray", std::nullopt},
        {"Language", "x", "in the unclosed section"}, // "[bad section" is no header
        {"Language", "]y", "not a section"},
        {"bad section", "x", std::nullopt},
        {"vx_INFO", "ok____", "Dobrze ; Good"},
        {"VX_Info", "dup", "first"},
        {"VX_Info", "later", std::nullopt}, // only the first of duplicate sections is read
        {"Nowhere", "x", std::nullopt},
    };
    for (const auto& c : cases) {
        // The streamed section/key pair tells which row failed.
        EXPECT_EQ(doc.Find(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
    // The default is returned only for a missing key; a present empty value is returned as "".
    EXPECT_EQ(doc.ReadString("Language", "Missing", "def"), "def");
    EXPECT_EQ(doc.ReadString("Language", "Empty", "def"), "");
    // The spelling of the first header is kept, while the duplicate "[vx_info]" and the unclosed
    // header are left out.
    EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"Language", "VX_Info"}));
    // Pairs come in file order, with the file's key spelling and trimmed values; "DUP=second" is
    // dropped as a second "dup".
    const auto entries = doc.ReadSection("vx_info");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"OK____", "Dobrze ; Good"}));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"dup", "first"}));
}

TEST(IniDocument, WritesChangeOnlyTheirLineAndKeepTheLineEnding) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // Expected: a replacement rewrites only the matched line, as key=value with the file's key
    // spelling and no spaces. A new key goes after the section's last key, before the blank line.
    // A new section is appended after a blank line. The line ending is copied from the text, with
    // CR LF for empty text. A value is cut at its first line break, so "[B]" cannot become a
    // header. The BOM stays, and a last line without an ending gets one.
    const Case cases[] = {
        {"replace keeps comments and key spelling", "; c\r\n[A]\r\nKey = old\r\nz=1\r\n", "a",
         "KEY", "new", "; c\r\n[A]\r\nKey=new\r\nz=1\r\n"},
        {"new key goes to the end of its section", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "k",
         "v", "[A]\r\nx=1\r\nk=v\r\n\r\n[B]\r\ny=2\r\n"},
        {"new section is appended", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"LF stays LF", "[A]\nx=1\n", "A", "x", "2", "[A]\nx=2\n"},
        {"empty text gets CR LF", "", "S", "k", "", "[S]\r\nk=\r\n"},
        {"value cut at a line break", "[A]\r\n", "A", "k", "one\r\n[B]", "[A]\r\nk=one\r\n"},
        {"BOM kept", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", "2", "\xEF\xBB\xBF[A]\r\nx=2\r\n"},
        {"missing last line ending added", "[A]\r\nx=1", "A", "x", "3", "[A]\r\nx=3\r\n"},
    };
    for (const auto& c : cases) {
        vx::IniDocument doc(c.before);
        EXPECT_TRUE(doc.WriteString(c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(doc.Text(), c.after) << c.name;
    }
}

TEST(IniDocument, RefusesNamesThatWouldBreakTheFile) {
    // Each pair would make a line that reads back differently or breaks the file: an empty key or
    // section, '=' or a line break in a name, ']' in a section, or a key starting with '[' or ';'.
    vx::IniDocument doc("[A]\r\nx=1\r\n");
    for (const auto& [section, key] :
         std::vector<std::pair<std::string, std::string>>{{"A", ""},
                                                          {"A", "a=b"},
                                                          {"A", "k\nz"},
                                                          {"", "k"},
                                                          {"A]", "k"},
                                                          {"A", "[k"},
                                                          {"A", ";k"},
                                                          {"A\r\n[B", "k"}}) {
        EXPECT_FALSE(doc.WriteString(section, key, "v")) << section << "/" << key;
    }
    // Refused writes leave the text byte for byte as it was.
    EXPECT_EQ(doc.Text(), "[A]\r\nx=1\r\n");
}

TEST(IniFile, ReadsWindows1250AndWritesThroughATemporaryFile) {
    vx::test::TempDir dir;
    const auto path = dir.path() / "VXdll.VXl";
    // The last value is not valid UTF-8; the test expects IniFile to read it through the
    // Windows-1250 fallback.
    vx::test::WriteFileBytes(path, "; comment\r\n[VX_cho]\r\nYES___=Tak;Yes\r\nNO____=Nie;No\r\n"
                                   "ZAZ___=Za\xBF\xF3\xB3\xE6\r\n");
    ::chmod(path.c_str(), 0640);
    vx::IniFile ini(path);
    EXPECT_TRUE(ini.Exists());
    EXPECT_EQ(ini.ReadString("vx_cho", "zaz___", ""), "Zażółć");

    // The whole file is expected back in UTF-8, so even the untouched ZAZ___ line changes bytes
    // while its text stays the same.
    ASSERT_TRUE(ini.WriteString("VX_cho", "NO____", "Nie;Nein"));
    EXPECT_EQ(vx::test::ReadFileBytes(path),
              "; comment\r\n[VX_cho]\r\nYES___=Tak;Yes\r\nNO____=Nie;Nein\r\nZAZ___=Zażółć\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A single entry in the folder shows that the temporary file was renamed into place or
    // removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left behind
}

TEST(IniFile, MissingFileReadsEmptyAndIsCreatedOnWrite) {
    vx::test::TempDir dir;
    vx::IniFile ini(dir.path() / "new.ini");
    // A missing file is not an error: Exists is false and reads return the default.
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.ReadString("A", "k", "def"), "def");
    EXPECT_TRUE(ini.WriteString("A", "k", "v"));
    // The created file follows the empty-text rule and uses CR LF.
    EXPECT_EQ(vx::test::ReadFileBytes(ini.Path()), "[A]\r\nk=v\r\n");

    // A folder that cannot hold the file: nothing is written and nothing breaks.
    vx::test::WriteFileBytes(dir.path() / "plain", "x");
    // "plain" is a regular file, so nothing can be created under it; WriteString reports false.
    vx::IniFile blocked(dir.path() / "plain" / "x.ini");
    EXPECT_FALSE(blocked.WriteString("A", "k", "v"));
}

} // namespace
