#pragma once

#include "common/vx0_export.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {

// The text of an initialisation file with the profile-string rules: "[section]" headers,
// "key=value" lines, section and key names compared case-insensitively (ASCII), names and
// values trimmed of blanks, the first of duplicate sections or keys wins, lines starting
// with ';' or '#', lines without '=' and entries before the first header are kept but never
// read; a '[' line without ']' is no header. Changes rewrite only the
// line concerned, so comments, order and other sections stay as they were.
class VX0_API IniDocument {
public:
    IniDocument() = default;
    // Takes the file's text (already decoded to UTF-8); CR LF and LF are both accepted.
    explicit IniDocument(std::string_view text);

    // The value, or nothing when the section or key is missing. An entry written as
    // "key=" exists and reads as the empty text.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Sets key=value, adding the key (at the end of its section) or the section (at the end
    // of the text) when missing. A value is cut at its first line break. False for a name
    // that cannot be written (empty key, key with '=', names with line breaks or ']').
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Section names in file order (first spelling of each) and the entries of one section.
    std::vector<std::string> Sections() const;
    std::vector<std::pair<std::string, std::string>> ReadSection(std::string_view section) const;

    // The whole text, each line ended in the line ending the text used (CR LF when none).
    std::string Text() const;

private:
    std::vector<std::string> lines_;
    std::string lineEnd_ = "\r\n";
    bool bom_ = false;
};

// An initialisation file on disk. Every read loads the file again (other processes may
// change it); a missing or unreadable file reads as empty. The file may be UTF-8 or
// Windows-1250; it is written back as UTF-8, through a temporary file and a rename.
class VX0_API IniFile {
public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return path_; }
    bool Exists() const;

    // The document as it is on disk now; use it for several reads of one moment.
    IniDocument Load() const;

    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    std::vector<std::string> Sections() const;
    std::vector<std::pair<std::string, std::string>> ReadSection(std::string_view section) const;

    // Reads the file, changes the one entry and saves it. False when the name cannot be
    // written or the file cannot be saved (the old file then stays untouched).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    std::filesystem::path path_;
};

} // namespace vx
