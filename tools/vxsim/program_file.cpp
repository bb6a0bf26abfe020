/*
 * Reads and writes the text program files. FormatProgram prints one CR LF line per row.
 * ParseProgram walks the text with a small tokenizer and expects each row as a counter, a function
 * code and five hexadecimal words, optionally followed by a word starting with ':' and a comment
 * starting with ';'. ReadProgramFile puts the file name in front of any parse error.
 */
#include "tools/vxsim/program_file.h"

#include "tools/vxsim/text_file.h"

#include <cstdio>
#include <optional>

namespace vx::sim {
namespace {

// Every control byte and the space count as whitespace, so CR LF line ends and tabs both separate
// words.
bool IsSpace(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// A cursor over the text that keeps only a reference, so the string must outlive the Tokens.
class Tokens {
public:
    explicit Tokens(const std::string& text) : text_(text) {}

    void SkipSpace() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) {
            ++pos_;
        }
    }
    bool AtEnd() {
        SkipSpace();
        return pos_ >= text_.size();
    }
    // Does not skip whitespace; callers call SkipSpace first.
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    std::string Word() {
        SkipSpace();
        const size_t start = pos_;
        while (pos_ < text_.size() && !IsSpace(text_[pos_])) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }
    // A comment runs to the next control byte (line end or tab).
    void SkipComment() {
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) >= 0x20) {
            ++pos_;
        }
    }
    // Counts newlines before the cursor on each call, giving the 1-based line for an error
    // message.
    size_t line() const {
        size_t lines = 1;
        for (size_t i = 0; i < pos_ && i < text_.size(); ++i) {
            lines += text_[i] == '\n' ? 1 : 0;
        }
        return lines;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
};

// Up to eight hex digits after an optional 0x or 0X prefix, so any 32-bit value fits. "0x" alone,
// "" and "123456789" give nullopt.
std::optional<uint32_t> Hex(std::string word) {
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.erase(0, 2);
    }
    if (word.empty() || word.size() > 8) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (const char c : word) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + uint32_t(digit);
    }
    return value;
}

} // namespace

std::string FormatProgram(const std::vector<ProgramRow>& rows) {
    std::string text;
    char line[96];
    for (size_t i = 0; i < rows.size(); ++i) {
        const ProgramRow& r = rows[i];
        // The counter is printed from 1 in lowercase hex and the other fields in uppercase, so a
        // first row with function 3 starts "0x0001 0x0003".
        std::snprintf(line, sizeof line, "0x%04x 0x%04X 0x%08X 0x%08X 0x%08X 0x%08X 0x%08X\r\n",
                      unsigned(i + 1), unsigned(r.function), unsigned(r.words[0]),
                      unsigned(r.words[1]), unsigned(r.words[2]), unsigned(r.words[3]),
                      unsigned(r.words[4]));
        text += line;
    }
    return text;
}

std::string ParseProgram(const std::string& text, std::vector<ProgramRow>& rows) {
    rows.clear();
    Tokens tokens(text);
    while (!tokens.AtEnd()) {
        // Taken after AtEnd skipped blank space, so the number is the line on which this row's
        // counter stands.
        const size_t line = tokens.line();
        const std::string where = "line " + std::to_string(line) + ": ";
        std::string counter = tokens.Word();
        // A row number written without "0x" is read from its third character on.
        if (counter.find("0x") == std::string::npos && counter.size() > 2) {
            counter.erase(0, 2);
        }
        const auto number = Hex(counter);
        // The counter must equal the rows read so far plus one: a file starts at 1, and a repeated
        // or skipped number stops parsing.
        if (!number || *number != rows.size() + 1) {
            return where + "row numbers must run 1, 2, 3 ... without gaps";
        }
        // Checked after the numbering, so a correctly numbered row 1025 reports the row limit.
        if (rows.size() >= kMaxRows) {
            return where + "more than 1024 rows";
        }
        ProgramRow row;
        const auto function = Hex(tokens.Word());
        // Codes 0 to 63 only, so kEmptyFunction (0xFFFF) cannot come from a file.
        if (!function || *function >= kFunctionCount) {
            return where + "function code must be 0x0000 to 0x003F";
        }
        row.function = uint16_t(*function);
        for (uint32_t& word : row.words) {
            const auto value = Hex(tokens.Word());
            if (!value) {
                return where + "operand word is not a hexadecimal number";
            }
            word = *value;
        }
        tokens.SkipSpace();
        // A word beginning with ':' after the five operand words is read and dropped.
        if (tokens.Peek() == ':') {
            tokens.Word();
            tokens.SkipSpace();
        }
        // A comment is skipped to the line end; any other word left here is read as the next row's
        // counter.
        if (tokens.Peek() == ';') {
            tokens.SkipComment();
        }
        // Only complete rows are appended, so after an error rows holds just the rows before the
        // bad one, since it was cleared at the start.
        rows.push_back(row);
    }
    return {};
}

std::string ReadProgramFile(const std::filesystem::path& file, std::vector<ProgramRow>& rows) {
    std::string text;
    if (!ReadTextFile(file, text)) {
        return "cannot read " + file.string();
    }
    const std::string error = ParseProgram(text, rows);
    return error.empty() ? error : file.string() + ": " + error;
}

} // namespace vx::sim
