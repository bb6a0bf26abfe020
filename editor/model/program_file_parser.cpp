/*
 * Splits program-file text into ProgramFileLine records. Cursor walks the text as tokens separated
 * by any byte up to 0x20, line breaks included, so a record ends after its token count: seven
 * numbers, an optional token starting with ':' and an optional ';' comment, not at the end of a
 * line. ReadHexNumber reads digits and saturates at 32 bits, and ReadFileNumber adds the rule that
 * drops two leading characters. Cursor counts newlines lazily so that each record knows the file
 * line where it starts.
 */
#include "editor/model/program_file_parser.h"

#include "common/platform/hex_digit.h"

namespace vx {
namespace {

// CR, LF, tab and space all count as separators; bytes of 0x80 and above do not.
bool IsFileSpace(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    // The caller must check AtEnd first.
    char Peek() const { return text_[pos_]; }

    void SkipSpace() {
        while (!AtEnd() && IsFileSpace(Peek())) {
            ++pos_;
        }
    }

    std::string_view Token() {
        SkipSpace();
        return TokenHere();
    }

    // Reads from the current position without skipping space, so a space right after ':' gives an
    // empty label.
    std::string_view TokenHere() {
        const size_t start = pos_;
        while (!AtEnd() && !IsFileSpace(Peek())) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    // Everything up to the next control character (a tab included).
    std::string_view RestOfLine() {
        const size_t start = pos_;
        while (!AtEnd() && static_cast<unsigned char>(Peek()) >= 0x20) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    void Advance() { ++pos_; }

    // Line of the file at the cursor (from 1).
    size_t Line() {
        for (; counted_ < pos_; ++counted_) {
            if (text_[counted_] == '\n') {
                ++line_;
            }
        }
        return line_;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    size_t counted_ = 0;
    size_t line_ = 1;
};

} // namespace

// The prefix is skipped only when a hexadecimal digit follows it, so "0x" alone reads its '0' and
// gives 0. Reading stops at the first non-digit, so "12G4" gives 0x12. The value is capped at 2^32
// after each digit and reported as 0xFFFFFFFF.
std::optional<uint32_t> ReadHexNumber(std::string_view text) {
    size_t pos = 0;
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        HexDigitValue(text[2]) >= 0) {
        pos = 2;
    }
    uint64_t value = 0;
    size_t digits = 0;
    for (; pos < text.size() && HexDigitValue(text[pos]) >= 0; ++pos, ++digits) {
        value = value * 16 + static_cast<uint64_t>(HexDigitValue(text[pos]));
        if (value > UINT32_MAX) {
            value = UINT32_MAX + uint64_t{1};
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// Only a lowercase "0x" anywhere in the token counts as present. "0X0001" therefore loses its
// first two characters and reads "0001" as 1, "AB12" reads 0x12, and "5" is read whole. An empty
// token gives no value.
std::optional<uint32_t> ReadFileNumber(std::string_view token) {
    if (token.find("0x") != std::string_view::npos) {
        return ReadHexNumber(token);
    }
    // A token too short to have a third character is read whole.
    return ReadHexNumber(token.size() > 2 ? token.substr(2) : token);
}

std::vector<ProgramFileLine> ParseProgramFileText(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::vector<ProgramFileLine> lines;
    Cursor cursor(text);
    // The loop then starts either at the end of the text or at the first token of a record.
    cursor.SkipSpace();
    while (!cursor.AtEnd()) {
        ProgramFileLine line;
        // Taken after the space has been skipped, so it is the line of the record's first token.
        line.fileLine = cursor.Line();
        line.row = ReadFileNumber(cursor.Token());
        // The function code goes straight to ReadHexNumber, without ReadFileNumber's two-character
        // rule.
        line.code = ReadHexNumber(cursor.Token());
        // A word that does not read keeps the value of the token before it.
        uint32_t value = line.code.value_or(0);
        for (uint32_t& word : line.words) {
            value = ReadFileNumber(cursor.Token()).value_or(value);
            word = value;
        }
        cursor.SkipSpace();
        // A label is taken only when the next token begins with ':'.
        if (!cursor.AtEnd() && cursor.Peek() == ':') {
            cursor.Advance();
            line.label = std::string(cursor.TokenHere());
            cursor.SkipSpace();
        }
        if (!cursor.AtEnd() && cursor.Peek() == ';') {
            cursor.Advance();
            // The comment stops at the line's CR or LF, which the following SkipSpace steps over.
            line.comment = std::string(cursor.RestOfLine());
            cursor.SkipSpace();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace vx
