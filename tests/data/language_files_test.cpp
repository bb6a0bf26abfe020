// The delivered language files against the code: every text the code looks up has an
// English text, and the Polish text of the file is the code's default.

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// section -> key -> texts of the languages in file order
using LanguageFile = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

// Strips spaces, tabs and carriage returns at both ends; an all-blank line gives an empty string.
// For "  ab \r", first is 2 and last is 3, so the result is "ab".
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The texts of one line: ';' separates unless written "\;".
std::vector<std::string> Fields(const std::string& line) {
    // Starting with one empty field means an empty line gives one empty field, and "a;b;" gives
    // three fields: "a", "b" and "".
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == ';') {
            fields.back() += ';';
            ++i;
        } else if (line[i] == ';') {
            fields.emplace_back();
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

// Parses the language file line by line. Blank lines and lines starting with ';' are skipped,
// "[name]" starts a section that is created even if it stays empty, and "key = texts" stores the
// trimmed key with its split fields. Lines before any section go to the section named "", and a
// repeated key keeps its last line.
LanguageFile Read(const fs::path& file) {
    LanguageFile sections;
    std::string section;
    std::istringstream in(vx::test::ReadFileBytes(file));
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            sections[section];
            continue;
        }
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            sections[section][Trim(line.substr(0, equals))] = Fields(Trim(line.substr(equals + 1)));
        }
    }
    return sections;
}

// The text of a C string literal's body.
std::string Unescape(const std::string& literal) {
    std::string text;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size()) {
            const char next = literal[++i];
            text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            text += literal[i];
        }
    }
    return text;
}

// One text found in a source file: its key, the Polish default (empty for a lookup), and the
// language-file sections its file names, which limit where the key may be found.
struct CodeText {
    std::string file;
    std::string key;
    std::string polish;
    std::set<std::string> sections; // the sections the file names; empty: any
};

// A file counts as holding language tables only if it mentions one of these names; table-like rows
// in any other file are ignored.
const std::regex
    kLanguageUse(R"(GetLangTxt|LangDefault|LangSection|TLangEntry|FillLangEntry|ApplyLanguage)");
// A table row {"KEY", "default"} or a filled entry FillLangEntry(e, "KEY", "default").
const std::regex kTableRow(
    R"re((?:\{|FillLangEntry\([^,]*,)\s*"([A-Z][A-Z0-9_]{2,5}[A-Za-z0-9_]?)"\s*,\s*"((?:[^"\\]|\\.)*)"\s*[}\)])re");
// A lookup by key: Text("KEY") and the like.
const std::regex kLookup(R"re(\b(?:Text|Get|Find)\(\s*"([A-Z][A-Z0-9_]{2,5}[A-Za-z0-9_]?)")re");
// A quoted name of this shape found in code; Scan keeps it only if it is a real section of the
// language files.
const std::regex kSectionName(R"re("(VX[A-Za-z]*_[A-Za-z]+)")re");

class LanguageFiles : public testing::Test {
protected:
    // Loads both language files, checks that each names English as language 2 and ships no Set
    // line, and merges their sections into all, failing when a section appears in both files. It
    // then scans every .cpp and .h file under the four source folders, except the language service
    // files whose names start with "language.".
    void SetUp() override {
        for (const char* name : {"VXprog.VXl", "VXdll.VXl"}) {
            const LanguageFile file = Read(vx::test::SourceDir() / "data" / name);
            ASSERT_FALSE(file.empty()) << name;
            // at() throws when the Language section, key 2 or its first field is missing; gtest
            // reports the exception as a failure in SetUp.
            ASSERT_EQ(file.at("Language").at("2").at(0), "English") << name;
            // The user's locale or choice picks the language; a shipped choice would
            // override it for everyone.
            EXPECT_FALSE(file.at("Language").contains("Set")) << name;
            for (const auto& [section, keys] : file) {
                if (section == "Language") {
                    continue;
                }
                ASSERT_FALSE(all.contains(section)) << section << " is in both files";
                all[section] = keys;
            }
        }
        for (const char* folder : {"common", "engine", "editor", "tools"}) {
            const fs::path root = vx::test::SourceDir() / folder;
            // A folder missing from the tree is skipped instead of failing the test.
            if (!fs::exists(root)) {
                continue;
            }
            for (const auto& entry : fs::recursive_directory_iterator(root)) {
                const auto extension = entry.path().extension();
                // The language service itself holds no texts, only the lookup.
                if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h") &&
                    entry.path().filename().string().rfind("language.", 0) != 0) {
                    Scan(entry.path());
                }
            }
        }
    }

    void Scan(const fs::path& path) {
        const std::string code = vx::test::ReadFileBytes(path);
        const std::string name = fs::relative(path, vx::test::SourceDir()).string();
        std::set<std::string> sections;
        for (std::sregex_iterator it(code.begin(), code.end(), kSectionName), end; it != end;
             ++it) {
            // Only names that are real sections count, so unrelated quoted strings of the same
            // shape do not narrow the search.
            if (all.contains((*it)[1])) {
                sections.insert((*it)[1]);
            }
        }
        if (std::regex_search(code, kLanguageUse)) {
            for (std::sregex_iterator it(code.begin(), code.end(), kTableRow), end; it != end;
                 ++it) {
                // Every row carries all the section names of its file, so it is checked only in
                // those sections when the file names any.
                texts.push_back({name, (*it)[1], Unescape((*it)[2]), sections});
            }
        }
        // Lookups are collected from every scanned file, not only from those that match
        // kLanguageUse.
        for (std::sregex_iterator it(code.begin(), code.end(), kLookup), end; it != end; ++it) {
            lookups.push_back({name, (*it)[1], {}, sections});
        }
    }

    LanguageFile all;
    std::vector<CodeText> texts;
    std::vector<CodeText> lookups;
};

TEST_F(LanguageFiles, EveryTextOfTheCodeHasItsPolishDefaultAndAnEnglishText) {
    // More than 150 rows guards against patterns that quietly stopped matching.
    ASSERT_GT(texts.size(), 150u) << "the scan found the code's language tables";
    for (const CodeText& text : texts) {
        SCOPED_TRACE(text.file + ": " + text.key + " \"" + text.polish + "\"");
        bool found = false;
        for (const auto& [section, keys] : all) {
            // A text whose file names no known section may match in any section.
            if (!text.sections.empty() && !text.sections.contains(section)) {
                continue;
            }
            const auto line = keys.find(text.key);
            // Both sides are trimmed, so spaces around the Polish text in the code or in the file
            // make no difference.
            if (line == keys.end() || line->second.empty() ||
                Trim(line->second[0]) != Trim(text.polish)) {
                continue;
            }
            found = true;
            const std::string english = line->second.size() > 1 ? line->second[1] : "";
            // The English field must be empty exactly when the Polish default is blank.
            EXPECT_EQ(english.empty(), Trim(text.polish).empty())
                << "in [" << section << "]: an English text exactly where there is a Polish one";
        }
        // The message names only the first of the searched sections in set order.
        EXPECT_TRUE(found) << "no line with this key and Polish text in "
                           << (text.sections.empty() ? "any section" : *text.sections.begin());
    }
}

TEST_F(LanguageFiles, EveryKeyLookedUpHasATextLine) {
    for (const CodeText& lookup : lookups) {
        SCOPED_TRACE(lookup.file + ": " + lookup.key);
        // Any section of either file will do; lookups ignore the sections their file names.
        const bool found = std::any_of(all.begin(), all.end(), [&](const auto& section) {
            return section.second.contains(lookup.key);
        });
        EXPECT_TRUE(found);
    }
}

TEST_F(LanguageFiles, EnglishTextsHaveNoPolishLettersAndFitTheTextField) {
    const std::string polishLetters[] = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż",
                                         "Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż"};
    for (const auto& [section, keys] : all) {
        if (section == "Language") {
            continue;
        }
        for (const auto& [key, fields] : keys) {
            SCOPED_TRACE("[" + section + "] " + key);
            // At most two fields are allowed, or three when the third is empty; a trailing ';'
            // produces that case, as "pl;en;" splits into "pl", "en" and "".
            EXPECT_LE(fields.size(), 2u + (fields.size() > 2 && fields[2].empty() ? 1 : 0));
            const std::string english = fields.size() > 1 ? fields[1] : "";
            for (const auto& letter : polishLetters) {
                EXPECT_EQ(english.find(letter), std::string::npos) << english;
            }
            // size() counts UTF-8 bytes, so the limit is 47 bytes, not 47 characters.
            EXPECT_LE(english.size(), 47u) << english;
        }
    }
}

} // namespace
