/*
 * Parses initialisation text into a vector of lines and answers every query by scanning them
 * again. Classify labels a line as header, entry or other, and FindSection finds the first
 * matching header and the next header after it. Find, ReadSection and WriteString work only inside
 * that range. WriteString edits or inserts single lines, and Text joins the lines again with the
 * line ending and byte-order mark the constructor recorded. IniFile holds only a path: each call
 * loads and decodes the file afresh into an IniDocument, and WriteString saves the whole edited
 * text through WriteFileAtomically.
 */
#include "common/platform/ini_file.h"
#include "common/platform/atomic_file.h"

#include "common/platform/utf8.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// The UTF-8 byte-order mark, remembered by the constructor so that Text writes it back.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
    // Newline is not a blank here because lines are already split on it; a leftover CR is trimmed.
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
    };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Rejects names, and cuts values, that would become two lines once written.
bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// One line as the reader sees it.
struct Line {
    enum Kind { Other, Section, Entry } kind = Other;
    std::string_view name; // section name or key
    std::string_view value;
};

// Because ';' starts a comment only at the start of a line, "  Key = a b ; c " is an entry named
// "Key" with the value "a b ; c". "=x" is Other because its name is empty.
Line Classify(std::string_view raw) {
    const std::string_view text = Trim(raw);
    Line line;
    if (text.empty() || text.front() == ';' || text.front() == '#') {
        return line;
    }
    // "[name]"; a '[' without ']' makes no header and the line is read like any other.
    if (text.front() == '[' && text.find(']') != std::string_view::npos) {
        line.kind = Line::Section;
        // Takes the text between '[' and the first ']': "[Main] extra" names "Main", and "[]" is a
        // header with an empty name.
        line.name = Trim(text.substr(1, text.find(']') - 1));
        return line;
    }
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        return line;
    }
    line.name = Trim(text.substr(0, eq));
    if (line.name.empty()) {
        return line;
    }
    line.kind = Line::Entry;
    line.value = Trim(text.substr(eq + 1));
    return line;
}

// Index range [begin, end) of the lines of the first section with that name (begin is the
// header line), or begin == end == npos when it is missing.
struct SectionRange {
    // Index of the header line, and the first index past the section.
    std::size_t header = std::string::npos;
    std::size_t end = std::string::npos;
};

// Once a header matches, the next header of any name ends the range, so a later duplicate section
// is never read. For the lines "[a]", "x=1", "[b]", "y=2", "[a]" and the section "b", the range is
// 2 to 4.
SectionRange FindSection(const std::vector<std::string>& lines, std::string_view section) {
    SectionRange range;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line = Classify(lines[i]);
        if (line.kind != Line::Section) {
            continue;
        }
        if (range.header != std::string::npos) {
            range.end = i;
            return range;
        }
        if (EqualsNoCase(line.name, section)) {
            range.header = i;
        }
    }
    if (range.header != std::string::npos) {
        range.end = lines.size();
    }
    return range;
}

} // namespace

IniDocument::IniDocument(std::string_view text) {
    if (text.substr(0, kBom.size()) == kBom) {
        bom_ = true;
        text.remove_prefix(kBom.size());
    }
    const std::size_t firstBreak = text.find('\n');
    // Only the first LF decides the line ending: without a CR before it, LF is used. A text with
    // no LF keeps CR LF.
    if (firstBreak != std::string_view::npos && (firstBreak == 0 || text[firstBreak - 1] != '\r')) {
        lineEnd_ = "\n";
    }
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // One trailing CR is dropped from each line, so mixed endings all come out in the single
        // recorded ending.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines_.emplace_back(line);
        // A final "\n" adds no empty last line: "a\n" gives one line, and Text gives "a\n" again.
        if (nl == std::string_view::npos) {
            break;
        }
        text.remove_prefix(nl + 1);
    }
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
    const SectionRange range = FindSection(lines_, section);
    if (range.header == std::string::npos) {
        return std::nullopt;
    }
    // Trimmed to match the trimmed names from Classify; the first entry with that key in the range
    // is returned.
    const std::string_view wanted = Trim(key);
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const Line line = Classify(lines_[i]);
        if (line.kind == Line::Entry && EqualsNoCase(line.name, wanted)) {
            return std::string(line.value);
        }
    }
    return std::nullopt;
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    auto value = Find(section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

bool IniDocument::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    // A key starting with '[' would read back as a header and one starting with ';' or '#' as a
    // comment; a ']' would end a section header early.
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        key.front() == '[' || key.front() == ';' || key.front() == '#') {
        return false;
    }
    // "a\r\nb" is stored as "a".
    value = value.substr(0, value.find_first_of("\r\n"));

    const SectionRange range = FindSection(lines_, section);
    if (range.header == std::string::npos) {
        // A blank line separates the new section from a last line that is not blank.
        if (!lines_.empty() && !Trim(lines_.back()).empty()) {
            lines_.emplace_back();
        }
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::string(key) + "=" + std::string(value));
        return true;
    }
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const Line line = Classify(lines_[i]);
        if (line.kind == Line::Entry && EqualsNoCase(line.name, key)) {
            // The line is rebuilt from the name as already spelled, keeping its case but dropping
            // the blanks around '='.
            lines_[i] = std::string(line.name) + "=" + std::string(value);
            return true;
        }
    }
    // The new entry goes after the section's last non-blank line, so blank lines before the next
    // header stay in place. With the header at 0, "x=1" at 1, "" at 2 and the next header at 3, it
    // is inserted at 2.
    std::size_t at = range.end;
    while (at > range.header + 1 && Trim(lines_[at - 1]).empty()) {
        --at;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  std::string(key) + "=" + std::string(value));
    return true;
}

// Names are compared case-insensitively against every name kept so far, so the first spelling
// survives.
std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> names;
    for (const auto& raw : lines_) {
        const Line line = Classify(raw);
        if (line.kind != Line::Section) {
            continue;
        }
        bool known = false;
        for (const auto& name : names) {
            known = known || EqualsNoCase(name, line.name);
        }
        if (!known) {
            names.emplace_back(line.name);
        }
    }
    return names;
}

std::vector<std::pair<std::string, std::string>>
IniDocument::ReadSection(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    const SectionRange range = FindSection(lines_, section);
    if (range.header == std::string::npos) {
        return entries;
    }
    // Only the first matching section is listed, in file order, and the first of duplicate keys
    // wins.
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const Line line = Classify(lines_[i]);
        if (line.kind != Line::Entry) {
            continue;
        }
        bool known = false;
        for (const auto& entry : entries) {
            known = known || EqualsNoCase(entry.first, line.name);
        }
        if (!known) {
            entries.emplace_back(std::string(line.name), std::string(line.value));
        }
    }
    return entries;
}

std::string IniDocument::Text() const {
    std::string text = bom_ ? std::string(kBom) : std::string();
    for (const auto& line : lines_) {
        text += line;
        // Every line, the last included, gets the line ending.
        text += lineEnd_;
    }
    return text;
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

bool IniFile::Exists() const {
    // The error_code overload makes a failing check read as false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path_, ec);
}

IniDocument IniFile::Load() const {
    std::ifstream in(path_, std::ios::binary);
    // A file that cannot be opened gives an empty document; one that opens is decoded by
    // DecodeFileText before parsing.
    if (!in) {
        return IniDocument();
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return IniDocument(DecodeFileText(bytes));
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    return Load().Find(section, key);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    return Load().ReadString(section, key, defaultValue);
}

std::vector<std::string> IniFile::Sections() const {
    return Load().Sections();
}

std::vector<std::pair<std::string, std::string>>
IniFile::ReadSection(std::string_view section) const {
    return Load().ReadSection(section);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    IniDocument document = Load();
    // A rejected name returns false before the file is touched; otherwise the whole re-rendered
    // text replaces the file.
    if (!document.WriteString(section, key, value)) {
        return false;
    }
    return WriteFileAtomically(path_, document.Text());
}

} // namespace vx
