/*
 * Turns one sent or received block into monitor lines. The content is first built as UTF-32
 * characters, so one Latin-1 byte counts as one character of width. It is cut into kDisplayWidth
 * pieces, and each piece is encoded as UTF-8 behind the prefix or the continuation indent.
 * DisplayTxtTexts splits text blocks at CR and feeds each piece to DisplayLineTexts.
 */
#include "engine/channel/display_format.h"

#include <algorithm>
#include <cctype>

namespace vx {

namespace {

// Emits two bytes for code points from 0x80, which covers the 0..0xFF range used here. For
// example, 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace

std::vector<std::string> DisplayLineTexts(std::string_view prefix, const uint8_t* bytes,
                                          size_t count, bool hex) {
    const std::string_view block(reinterpret_cast<const char*>(bytes), count);
    // Blocks of 0 or 1 byte give no lines.
    if (count < 2 || block.find("VD:(") != std::string_view::npos) {
        return {};
    }
    std::u32string content;
    if (hex) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // Three characters per byte, so 30 bytes fill one 90-character line.
        for (const uint8_t b : block) {
            content += static_cast<char32_t>(kDigits[b >> 4]);
            content += static_cast<char32_t>(kDigits[b & 0x0F]);
            content += U' ';
        }
    } else {
        const bool pin = block.find("+CPIN") != std::string_view::npos;
        for (const uint8_t b : block) {
            // Bytes from 0x7F up are shown as their code point as well.
            if (b >= 0x20) {
                // The PIN is never shown.
                content += pin && std::isdigit(b) != 0 ? U'*' : static_cast<char32_t>(b);
            }
        }
        // The dots are appended after all the text, not in place. For example, "A\x01B" shows
        // "AB.", and 0xE9 shows "é" plus a dot.
        for (const uint8_t b : block) {
            if ((b < 0x20 || b > 0x7E) && b != '\r' && b != '\n') {
                content += U'.';
            }
        }
    }
    std::vector<std::string> lines;
    const std::u32string_view all(content);
    // A first line is always produced, even when the content is empty. A block of only "\r\n"
    // gives the bare prefix.
    lines.push_back(std::string(prefix) + Utf8(all.substr(0, kDisplayWidth)));
    // 200 characters give lines of 90, 90 and 20.
    for (size_t at = kDisplayWidth; at < all.size(); at += kDisplayWidth) {
        lines.push_back(std::string(kContinuation) + Utf8(all.substr(at, kDisplayWidth)));
    }
    return lines;
}

std::vector<std::string> DisplayTxtTexts(std::string_view prefix, const uint8_t* bytes,
                                         size_t count, bool hex) {
    if (hex) {
        return DisplayLineTexts(prefix, bytes, count, true);
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // Running to at == count handles the piece after the last CR. A piece shorter than 2 bytes
    // shows nothing. For example, "OK\r\nERROR\r" gives "OK" and "ERROR", with the LF dropped.
    for (size_t at = 0; at <= count; ++at) {
        if (at == count || bytes[at] == '\r') {
            auto piece = DisplayLineTexts(prefix, bytes + start, at - start, false);
            lines.insert(lines.end(), piece.begin(), piece.end());
            start = at + 1;
        }
    }
    return lines;
}

} // namespace vx
