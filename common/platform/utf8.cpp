/*
 * Handles UTF-8 byte strings that may contain invalid bytes. SequenceLength checks one well-formed
 * sequence, and CharLength turns a failure into a one-byte character. The public counting, cutting
 * and copying functions walk the text with these, so a limit never splits a character.
 * DecodeFileText and DecodeFileLines pass valid UTF-8 through unchanged and convert anything else
 * through the Windows-1250 table, which Utf8ToWindows1250 searches in reverse.
 */
#include "common/platform/utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vx {

namespace {

// Windows-1250 bytes 0x80..0xFF; the five unassigned bytes keep their C1 code points.
constexpr std::array<char16_t, 128> kWindows1250 = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed sequence at pos, or 0 when the byte there starts none.
std::size_t SequenceLength(std::string_view text, std::size_t pos) {
    // Callers guarantee pos < text.size(). Bytes past the first are read only after `left` shows
    // they exist.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    const unsigned char c = at(0);
    if (c < 0x80) {
        return 1;
    }
    // Lead bytes 0xC0 and 0xC1 fall outside this range because they could only encode overlong
    // ASCII, and stray continuation bytes 0x80..0xBF end at the final return 0.
    if (c >= 0xC2 && c <= 0xDF) {
        return left >= 2 && IsContinuation(at(1)) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !IsContinuation(at(1)) || !IsContinuation(at(2))) {
            return 0;
        }
        // After E0 the second byte must be at least 0xA0, and after ED it must be at most 0x9F,
        // which shuts out U+D800..U+DFFF.
        if ((c == 0xE0 && at(1) < 0xA0) || (c == 0xED && at(1) > 0x9F)) {
            return 0; // overlong or surrogate
        }
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !IsContinuation(at(1)) || !IsContinuation(at(2)) ||
            !IsContinuation(at(3))) {
            return 0;
        }
        // After F0 the second byte must be at least 0x90, and after F4 it must be at most 0x8F.
        // Lead bytes F5..FF are rejected below.
        if ((c == 0xF0 && at(1) < 0x90) || (c == 0xF4 && at(1) > 0x8F)) {
            return 0; // overlong or beyond U+10FFFF
        }
        return 4;
    }
    return 0;
}

// Bytes of the character at pos: a stray byte is a character of its own.
std::size_t CharLength(std::string_view text, std::size_t pos) {
    const std::size_t n = SequenceLength(text, pos);
    return n == 0 ? 1 : n;
}

// `length` must come from SequenceLength, because the bytes are not checked again here.
char32_t DecodeSequence(std::string_view text, std::size_t pos, std::size_t length) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    switch (length) {
    case 1:
        return at(0);
    case 2:
        // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        return (char32_t(at(0) & 0x1F) << 6) | (at(1) & 0x3F);
    case 3:
        return (char32_t(at(0) & 0x0F) << 12) | (char32_t(at(1) & 0x3F) << 6) | (at(2) & 0x3F);
    default:
        return (char32_t(at(0) & 0x07) << 18) | (char32_t(at(1) & 0x3F) << 12) |
               (char32_t(at(2) & 0x3F) << 6) | (at(3) & 0x3F);
    }
}

// Bytes of the longest prefix with at most maxChars characters and at most maxBytes bytes.
std::size_t PrefixBytes(std::string_view text, std::size_t maxChars, std::size_t maxBytes) {
    std::size_t pos = 0;
    for (std::size_t chars = 0; chars < maxChars && pos < text.size(); ++chars) {
        const std::size_t n = CharLength(text, pos);
        // For "a" followed by C3 A9 with maxBytes 2, 'a' brings pos to 1. The next character would
        // reach 3, which is over 2, so the result is 1 and the two-byte character is never split.
        if (pos + n > maxBytes) {
            break;
        }
        pos += n;
    }
    return pos;
}

} // namespace

// For example, U+00E9 becomes 0xC0|3 and 0x80|0x29, which is C3 A9. Values of 0x10000 and above
// take the four-byte form.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& c) {
    // A position at or past the end gives 0 without reading a byte, and c keeps its old value.
    const std::size_t n = pos < text.size() ? SequenceLength(text, pos) : 0;
    if (n != 0) {
        c = DecodeSequence(text, pos, n);
    }
    return n;
}

std::size_t Utf8CharLength(std::string_view text, std::size_t pos) {
    return pos < text.size() ? CharLength(text, pos) : 0;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t chars = 0;
    // Each stray byte counts as one character, so "a", FF, "b" counts as 3.
    for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
        ++chars;
    }
    return chars;
}

std::string Utf8Cut(std::string_view text, std::size_t maxChars) {
    return std::string(text.substr(0, PrefixBytes(text, maxChars, text.size())));
}

std::size_t Utf8CopyChars(char* dest, std::size_t destSize, std::string_view src,
                          std::size_t maxChars) {
    if (dest == nullptr || destSize == 0) {
        return 0;
    }
    // One byte of destSize is held back for the terminating zero, so destSize 1 copies nothing and
    // writes only the zero.
    const std::size_t bytes = PrefixBytes(src, maxChars, destSize - 1);
    // An empty view may carry a null pointer, which memcpy must never see.
    if (bytes > 0) {
        std::memcpy(dest, src.data(), bytes);
    }
    dest[bytes] = '\0';
    return bytes;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t n = SequenceLength(bytes, pos);
        if (n == 0) {
            return false;
        }
        pos += n;
    }
    return true;
}

std::string DecodeFileText(std::string_view bytes) {
    // A single invalid byte anywhere sends the whole text through the Windows-1250 conversion.
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return Windows1250ToUtf8(bytes);
}

std::string DecodeFileLines(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        // Each piece keeps its LF. The last piece may have none.
        const std::size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
        // Each line is judged on its own, so UTF-8 lines and Windows-1250 lines in one file are
        // each decoded their own way.
        text += DecodeFileText(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return text;
}

std::string Windows1250ToUtf8(std::string_view bytes) {
    std::string out;
    // This is only a size hint. Bytes from 0x80 up become two or three UTF-8 bytes each.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        AppendUtf8(out, c < 0x80 ? char32_t(c) : char32_t(kWindows1250[c - 0x80]));
    }
    return out;
}

std::string Utf8ToWindows1250(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = SequenceLength(text, pos);
        // Each byte that starts no valid sequence turns into one replacement byte.
        if (n == 0) {
            out += replacement;
            ++pos;
            continue;
        }
        const char32_t cp = DecodeSequence(text, pos, n);
        pos += n;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = replacement;
        // The table is searched linearly. An entry at index i maps back to byte 0x80 + i.
        for (std::size_t i = 0; i < kWindows1250.size(); ++i) {
            if (kWindows1250[i] == cp) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A..Z are folded, so bytes from 0x80 up must match exactly.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace vx
