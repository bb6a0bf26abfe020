/*
 * Reads and writes registry export text files and moves their contents into and out of a
 * RegistryStore. ParseRegFile decodes the bytes to UTF-8, joins continued value lines and hands
 * each logical line to Parser, which builds a RegFile of keys and values and records a problem for
 * each line it rejects instead of stopping. WriteRegFile runs a Writer over the keys, turning each
 * value into quoted text, dword: or hex: data, and fails on the first name the format cannot hold.
 * ImportRegFile applies a RegFile to a store, and ExportRegKey fills one by walking a key tree
 * depth first.
 */
#include "common/platform/reg_file.h"

#include "common/platform/hex_digit.h"
#include "common/platform/utf8.h"

#include <optional>

namespace vx {
namespace {

// ParseRegFile compares the first non-blank trimmed line with these exactly; WriteRegFile writes
// the one that matches the format.
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
// Hex byte lists are wrapped so no line passes this column; AppendHex counts each byte with its
// comma as three columns.
constexpr std::size_t kWrapColumn = 77;

// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD and an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes) {
    std::string out;
    // The integer division leaves out an odd trailing byte.
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unit(i);
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600, and both units are consumed.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

// UTF-8 (made valid first) to UTF-16LE.
std::string Utf8ToUtf16(std::string_view text) {
    const std::string valid = DecodeFileText(text);
    std::string out;
    auto put = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (std::size_t i = 0; i < valid.size();) {
        char32_t c = 0xFFFD;
        const std::size_t length = DecodeUtf8(valid, i, c);
        // A zero length still advances one byte, so the loop always ends.
        i += length == 0 ? 1 : length;
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00, each written low byte first.
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// Only blanks and tabs; line breaks are already removed when lines are split.
bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Accepts one to maxDigits hex digits; empty, too long or non-hex input gives nullopt. With at
// most eight digits the four-bit shifts fit in 32 bits.
std::optional<uint32_t> ParseHexNumber(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (const char ch : text) {
        const int digit = HexDigitValue(ch);
        if (digit < 0) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return value;
}

// "01,ab, 7f," -> bytes; a trailing comma is allowed.
std::optional<std::string> ParseHexList(std::string_view text) {
    std::string bytes;
    text = Trim(text);
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view token = Trim(text.substr(0, comma));
        const auto value = ParseHexNumber(token, 2);
        if (!value) {
            return std::nullopt;
        }
        bytes += static_cast<char>(*value);
        if (comma == std::string_view::npos) {
            break;
        }
        text = Trim(text.substr(comma + 1));
    }
    return bytes;
}

// A quoted text at the start of `s` (which begins with '"'); \\ and \" are escapes, and in
// value names also \r and \n (line breaks, which a line cannot hold); any other backslash
// stays. Advances `s` past the closing quote.
std::optional<std::string> ParseQuoted(std::string_view& s, bool name) {
    std::string out;
    // Index 1 skips the opening quote.
    std::size_t i = 1;
    while (i < s.size()) {
        const char ch = s[i];
        if (ch == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (ch == '\\' && i + 1 < s.size()) {
            const char next = s[i + 1];
            if (next == '\\' || next == '"' || (name && (next == 'r' || next == 'n'))) {
                out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
                i += 2;
                continue;
            }
        }
        out += ch;
        ++i;
    }
    // Without a closing quote `s` is left as it was.
    return std::nullopt;
}

// The inverse of ParseQuoted: backslash and quote get a backslash, and in names CR and LF become
// \r and \n so the name stays on one line.
std::string Quote(std::string_view text, bool name) {
    std::string out = "\"";
    for (const char ch : text) {
        if (name && (ch == '\r' || ch == '\n')) {
            out += ch == '\r' ? "\\r" : "\\n";
            continue;
        }
        if (ch == '\\' || ch == '"') {
            out += '\\';
        }
        out += ch;
    }
    out += '"';
    return out;
}

// A text in Windows-1250 when every character has a code there and the bytes cannot be
// taken for UTF-8 by a reader, which decides the code of the whole file from its bytes.
std::optional<std::string> Exact1250(std::string_view text) {
    // Bytes that are not UTF-8 cannot be mapped, so they never go out as 8-bit text.
    if (!IsValidUtf8(text)) {
        return std::nullopt;
    }
    std::string bytes = Utf8ToWindows1250(text);
    // A character without a Windows-1250 code would not survive the round trip back to UTF-8.
    if (Windows1250ToUtf8(bytes) != text) {
        return std::nullopt;
    }
    const bool ascii = bytes == text;
    // Non-ASCII bytes that also form valid UTF-8 would be taken for UTF-8 by a reader that decides
    // by the bytes, so such text is refused; pure ASCII reads the same either way.
    if (!ascii && IsValidUtf8(bytes)) {
        return std::nullopt;
    }
    return bytes;
}

// Turns logical lines into keys and values of the RegFile it was given, appending one
// RegFileProblem per rejected line; current_ marks the key that receives value lines.
class Parser {
public:
    Parser(RegFile& file, std::vector<RegFileProblem>& problems)
        : file_(file), problems_(problems) {}

    void Line(std::size_t number, std::string_view line) {
        line_ = number;
        line = Trim(line);
        // Blank lines and lines starting with ';' are ignored.
        if (line.empty() || line.front() == ';') {
            return;
        }
        if (line.front() == '[') {
            KeyLine(line);
        } else if (line.front() == '"' || line.front() == '@') {
            ValueLine(line);
        } else {
            Problem("unrecognised line");
        }
    }

private:
    void Problem(std::string message) { problems_.push_back({line_, std::move(message)}); }

    void KeyLine(std::string_view line) {
        // Reset first, so values after a malformed key line are dropped rather than landing under
        // the previous key.
        current_ = nullptr;
        skipping_ = true;
        if (line.back() != ']') {
            Problem("key line without closing ]");
            return;
        }
        std::string_view inner = line.substr(1, line.size() - 2);
        // A leading '-' inside the brackets marks the whole key tree for deletion.
        const bool remove = !inner.empty() && inner.front() == '-';
        if (remove) {
            inner.remove_prefix(1);
        }
        RegFileKey key;
        if (!SplitKeyPath(inner, key.hive, key.path)) {
            Problem("unknown root key in [" + std::string(inner) + "]");
            return;
        }
        key.remove = remove;
        file_.keys.push_back(std::move(key));
        skipping_ = false;
        // A deleted key takes no values: current_ stays null while skipping_ is false, so value
        // lines under it are reported.
        if (!remove) {
            // KeyLine resets current_ before its next push_back, so this pointer into keys is
            // never used after that push can move the elements.
            current_ = &file_.keys.back();
        }
    }

    void ValueLine(std::string_view line) {
        // Values before any key line or under a deleted key are reported; those after a rejected
        // key line are skipped without a second problem.
        if (current_ == nullptr) {
            if (!skipping_) {
                Problem("value outside a key that can be written");
            }
            return;
        }
        RegFileValue value;
        // '@' is the unnamed value, so the name stays empty.
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            auto name = ParseQuoted(line, true);
            if (!name) {
                Problem("value name without closing quote");
                return;
            }
            value.name = std::move(*name);
        }
        line = Trim(line);
        if (line.empty() || line.front() != '=') {
            Problem("= expected after the value name");
            return;
        }
        line = Trim(line.substr(1));
        if (!ValueData(line, value)) {
            return;
        }
        // Deletions carry no data; any other value too large for FitsStoreCapacity is dropped, and
        // the problem text comes from CapacityProblem.
        if (!value.remove && !FitsStoreCapacity(value.type, value.data)) {
            Problem(CapacityProblem(value.type, value.data));
            return;
        }
        current_->values.push_back(std::move(value));
    }

    bool ValueData(std::string_view data, RegFileValue& value) {
        // "name"=- deletes the value; type and data keep their defaults.
        if (data == "-") {
            value.remove = true;
            return true;
        }
        if (!data.empty() && data.front() == '"') {
            auto text = ParseQuoted(data, false);
            // Only blanks may follow the closing quote.
            if (!text || !Trim(data).empty()) {
                Problem("bad text value");
                return false;
            }
            value.type = REG_SZ;
            // The form the store keeps for REG_SZ: UTF-8 plus the terminating zero.
            value.data = std::move(*text) + '\0';
            return true;
        }
        if (data.starts_with("dword:")) {
            // Up to eight hex digits, stored little-endian: dword:0000002a becomes 2a 00 00 00.
            const auto number = ParseHexNumber(Trim(data.substr(6)), 8);
            if (!number) {
                Problem("bad dword value");
                return false;
            }
            value.type = REG_DWORD;
            for (int shift = 0; shift < 32; shift += 8) {
                value.data += static_cast<char>((*number >> shift) & 0xFF);
            }
            return true;
        }
        uint32_t type = REG_BINARY;
        if (data.starts_with("hex(")) {
            // hex(N): carries the type in hex between the parentheses; plain hex: means
            // REG_BINARY.
            const std::size_t close = data.find("):");
            const auto number = close == std::string_view::npos
                                    ? std::nullopt
                                    : ParseHexNumber(data.substr(4, close - 4), 8);
            if (!number) {
                Problem("bad hex( ) value");
                return false;
            }
            type = *number;
            data.remove_prefix(close + 2);
        } else if (data.starts_with("hex:")) {
            data.remove_prefix(4);
        } else {
            Problem("unknown value data");
            return false;
        }
        auto bytes = ParseHexList(data);
        if (!bytes) {
            Problem("bad hexadecimal byte list");
            return false;
        }
        // Only the three types the store keeps are accepted, whatever type hex(N) named.
        if (type != REG_SZ && type != REG_BINARY && type != REG_DWORD) {
            Problem("value type " + std::to_string(type) + " is not kept by the store");
            return false;
        }
        value.type = type;
        if (type == REG_SZ) {
            // Version 5.00 holds hex(1) text as UTF-16LE bytes; REGEDIT4 holds 8-bit text, decoded
            // like the rest of the file.
            value.data = file_.format == RegFileFormat::Version5 ? Utf16ToUtf8(*bytes)
                                                                 : DecodeFileText(*bytes);
            // The zero is added only when missing, so hex(1) data that already ends in a zero is
            // not given a second one.
            if (value.data.empty() || value.data.back() != '\0') {
                value.data += '\0';
            }
        } else {
            value.data = std::move(*bytes);
        }
        return true;
    }

    RegFile& file_;
    std::vector<RegFileProblem>& problems_;
    // The key receiving values; null before the first key line, after a rejected key line and
    // under a deleted key.
    RegFileKey* current_ = nullptr;
    bool skipping_ = false; // values under a key that was already reported or deleted
    std::size_t line_ = 0;
};

// True only for data that ends in its single zero byte, with no control characters before it and
// valid UTF-8, which is what a quoted value can carry; anything else goes out as hex.
bool PrintableText(std::string_view data) {
    if (data.empty() || data.back() != '\0') {
        return false;
    }
    data.remove_suffix(1);
    for (const char ch : data) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return IsValidUtf8(data);
}

void AppendHex(std::string& out, std::string_view prefix, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += prefix;
    // Counted from the last line break, so the name and prefix already on the line count toward
    // the wrap.
    std::size_t column = out.size() - (out.rfind('\n') + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool last = i + 1 == bytes.size();
        // Wraps when a byte and its comma would pass kWrapColumn: with 4 columns used before the
        // first byte, 24 bytes fit, ending at column 76.
        if (column + 3 > kWrapColumn) {
            // Backslash, CR LF and a two-space indent; ParseRegFile joins the lines again and
            // trims away the indent.
            out += "\\\r\n  ";
            column = 2;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
        column += 2;
        if (!last) {
            out += ',';
            ++column;
        }
    }
}

// Writes the lines of a file; REGEDIT4 files get their texts in Windows-1250.
class Writer {
public:
    explicit Writer(RegFileFormat format) : format_(format) {}

    // Appends one key block: its [path] or [-path] line, its values unless the key is deleted, and
    // a blank line. It returns false as soon as the path or a value name cannot be written, with
    // the reason in Problem().
    bool Key(const RegFileKey& key) {
        std::string path = HiveName(key.hive);
        if (!key.path.empty()) {
            path += '\\' + key.path;
        }
        if (path.find_first_of("\r\n") != std::string::npos) {
            return Fail("the key " + path + " holds a line break, which a key line cannot hold");
        }
        // REGEDIT4 needs an exact Windows-1250 form, Version 5.00 only valid UTF-8.
        const auto text = Text(path);
        if (!text) {
            return Fail("the key " + path + Unwritable());
        }
        out_ += key.remove ? "[-" : "[";
        out_ += *text;
        out_ += "]\r\n";
        if (!key.remove) {
            for (const auto& value : key.values) {
                if (!Value(value)) {
                    return false;
                }
            }
        }
        out_ += "\r\n";
        return true;
    }

    const std::string& Out() const { return out_; }
    const std::string& Problem() const { return problem_; }

private:
    std::string Unwritable() const {
        return format_ == RegFileFormat::Version5
                   ? " is not UTF-8 text"
                   : " has characters that a REGEDIT4 (8-bit) file cannot hold: write "
                     "Version 5.00";
    }

    bool Fail(std::string problem) {
        problem_ = std::move(problem);
        return false;
    }

    // Version 5.00 text stays UTF-8 here because WriteRegFile turns the whole output into UTF-16
    // at the end.
    std::optional<std::string> Text(std::string_view text) const {
        if (format_ == RegFileFormat::Version5) {
            return IsValidUtf8(text) ? std::optional<std::string>(text) : std::nullopt;
        }
        return Exact1250(text);
    }

    // The name comes first: '@' for the unnamed value, else the quoted name in the format's text
    // form.
    bool Value(const RegFileValue& value) {
        if (value.name.empty()) {
            out_ += '@';
        } else if (const auto name = Text(value.name)) {
            out_ += Quote(*name, true);
        } else {
            return Fail("the value name " + value.name + Unwritable());
        }
        out_ += '=';
        if (value.remove) {
            out_ += '-';
        } else if (value.type == REG_SZ && PrintableText(value.data)) {
            // Leaves out the terminating zero, which the quoted form implies and ParseRegFile adds
            // back.
            const std::string_view text(value.data.data(), value.data.size() - 1);
            if (const auto written = Text(text)) {
                out_ += Quote(*written, false);
            } else {
                TypedHex(value.type, value.data);
            }
        } else if (value.type == REG_DWORD && value.data.size() == 4) {
            uint32_t number = 0;
            // Little-endian: the bytes 2a 00 00 00 build 0x2a, printed as the eight digits
            // 0000002a.
            for (int i = 3; i >= 0; --i) {
                number = (number << 8) | static_cast<unsigned char>(value.data[i]);
            }
            static constexpr char kHex[] = "0123456789abcdef";
            out_ += "dword:";
            for (int shift = 28; shift >= 0; shift -= 4) {
                out_ += kHex[(number >> shift) & 0xF];
            }
        } else if (value.type == REG_BINARY) {
            AppendHex(out_, "hex:", value.data);
        } else {
            TypedHex(value.type, value.data);
        }
        out_ += "\r\n";
        return true;
    }

    // hex(type): texts in UTF-16 (Version 5.00), else in Windows-1250 where that reads
    // back exactly and in UTF-8 otherwise.
    void TypedHex(uint32_t type, const std::string& data) {
        std::string bytes = data;
        // For REG_SZ, Version 5.00 writes UTF-16LE bytes to match how ParseRegFile reads hex(1);
        // in REGEDIT4 the UTF-8 bytes stay when Exact1250 refuses the text.
        if (type == REG_SZ && format_ == RegFileFormat::Version5) {
            bytes = Utf8ToUtf16(data);
        } else if (type == REG_SZ) {
            if (auto text = Exact1250(data)) {
                bytes = std::move(*text);
            }
        }
        static constexpr char kHex[] = "0123456789abcdef";
        std::string prefix = "hex(";
        bool digits = false;
        // The type in hex without leading zeros but with at least one digit: 1 gives hex(1):, 0x20
        // gives hex(20):, 0 gives hex(0):.
        for (int shift = 28; shift >= 0; shift -= 4) {
            const uint32_t digit = (type >> shift) & 0xF;
            digits = digits || digit != 0 || shift == 0;
            if (digits) {
                prefix += kHex[digit];
            }
        }
        prefix += "):";
        AppendHex(out_, prefix, bytes);
    }

    RegFileFormat format_;
    std::string out_;
    std::string problem_;
};

// Appends the key with all its values, then recurses into each subkey, so a parent always comes
// before its children. The first failing store call ends the walk and leaves the keys appended so
// far in the file.
RegStatus ExportInto(const RegistryStore& store, HKEY hive, const std::string& path,
                     RegFile& file) {
    RegFileKey key;
    key.hive = hive;
    key.path = path;
    std::vector<RegValue> values;
    RegStatus status = store.ListValues(hive, path, values);
    if (status != kRegSuccess) {
        return status;
    }
    for (auto& value : values) {
        key.values.push_back({std::move(value.name), false, value.type, std::move(value.data)});
    }
    file.keys.push_back(std::move(key));
    std::vector<std::string> subkeys;
    status = store.ListKeys(hive, path, subkeys);
    if (status != kRegSuccess) {
        return status;
    }
    for (const auto& sub : subkeys) {
        // An empty path is the hive root, whose subkeys need no leading backslash.
        status = ExportInto(store, hive, path.empty() ? sub : path + '\\' + sub, file);
        if (status != kRegSuccess) {
            return status;
        }
    }
    return kRegSuccess;
}

} // namespace

bool ParseRegFile(std::string_view bytes, RegFile& file, std::vector<RegFileProblem>& problems) {
    std::string text;
    // FF FE marks UTF-16LE and EF BB BF a UTF-8 mark, which is stripped; bytes with neither mark
    // go through DecodeFileText whole.
    if (bytes.starts_with("\xFF\xFE")) {
        text = Utf16ToUtf8(bytes.substr(2));
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        text = DecodeFileText(bytes.substr(3));
    } else {
        text = DecodeFileText(bytes);
    }
    // The file is reset, but problems is only appended to.
    file = RegFile();
    Parser parser(file, problems);
    bool headerSeen = false;
    std::string logical;
    std::size_t logicalLine = 0;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line = std::string_view(text).substr(pos, end - pos);
        pos = end;
        // CR LF counts as one line break, and a lone CR or LF as one each.
        if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() &&
            text[pos + 1] == '\n') {
            pos += 2;
        } else if (pos < text.size()) {
            ++pos;
        }
        ++lineNumber;
        // Blank lines may come before the header; the first other line must equal one of the two
        // headers after trimming, or parsing fails.
        if (!headerSeen) {
            const std::string_view trimmed = Trim(line);
            if (trimmed.empty()) {
                continue;
            }
            if (trimmed == kHeader4) {
                file.format = RegFileFormat::Regedit4;
            } else if (trimmed == kHeader5) {
                file.format = RegFileFormat::Version5;
            } else {
                return false;
            }
            headerSeen = true;
            continue;
        }
        if (logical.empty()) {
            logicalLine = lineNumber;
            logical = Trim(line);
        } else {
            // Each continued piece is trimmed, so the indent that AppendHex writes disappears.
            logical += Trim(line);
        }
        // A value line ending in a backslash goes on in the next line.
        const bool valueLine =
            !logical.empty() && (logical.front() == '"' || logical.front() == '@');
        // The backslash is dropped and the next line joined, except on the last line of the text;
        // a problem in the joined line is reported at its first physical line.
        if (valueLine && logical.back() == '\\' && pos < text.size()) {
            logical.pop_back();
            continue;
        }
        parser.Line(logicalLine, logical);
        logical.clear();
    }
    if (!logical.empty()) {
        parser.Line(logicalLine, logical);
    }
    // True once a header was found, even if every later line was rejected; an empty text gives
    // false.
    return headerSeen;
}

// Keys are written first, so a failure leaves bytes untouched; the header and a blank line are put
// in front afterwards.
bool WriteRegFile(const RegFile& file, std::string& bytes, std::string& problem) {
    Writer writer(file.format);
    for (const auto& key : file.keys) {
        if (!writer.Key(key)) {
            problem = writer.Problem();
            return false;
        }
    }
    const std::string header(file.format == RegFileFormat::Version5 ? kHeader5 : kHeader4);
    const std::string out = header + "\r\n\r\n" + writer.Out();
    // Version 5.00 is UTF-16; the REGEDIT4 lines are already bytes.
    bytes = file.format == RegFileFormat::Regedit4 ? out : "\xFF\xFE" + Utf8ToUtf16(out);
    problem.clear();
    return true;
}

// Keys applied before a failing one stay applied. Deleting a key tree or value that is already
// absent is not a failure, and each kept key is created before its values are set.
RegStatus ImportRegFile(const RegFile& file, const RegistryStore& store) {
    for (const auto& key : file.keys) {
        if (key.remove) {
            const RegStatus status = store.DeleteKeyTree(key.hive, key.path);
            if (status != kRegSuccess && status != kRegNotFound) {
                return status;
            }
            continue;
        }
        RegStatus status = store.CreateKey(key.hive, key.path);
        if (status != kRegSuccess) {
            return status;
        }
        for (const auto& value : key.values) {
            status = value.remove
                         ? store.DeleteValue(key.hive, key.path, value.name)
                         : store.SetValue(key.hive, key.path, value.name, value.type, value.data);
            if (status != kRegSuccess && !(value.remove && status == kRegNotFound)) {
                return status;
            }
        }
    }
    return kRegSuccess;
}

RegStatus ExportRegKey(const RegistryStore& store, HKEY hive, std::string_view path,
                       RegFile& file) {
    std::string normal;
    std::size_t start = 0;
    // The <= lets the segment after the last backslash be taken.
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            if (!normal.empty()) {
                normal += '\\';
            }
            normal += path.substr(start, end - start);
        }
        start = end + 1;
    }
    return ExportInto(store, hive, normal, file);
}

} // namespace vx
