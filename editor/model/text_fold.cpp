#include "editor/model/text_fold.h"

#include "common/platform/utf8.h"

#include <cstdint>

namespace vx {
namespace {

char32_t FoldChar(char32_t c) {
    if (c >= U'A' && c <= U'Z') {
        return c + 32;
    }
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        return c + 32;
    }
    // Latin Extended-A: capital/small pairs, even/odd in two runs and odd/even in two.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return (c % 2 == 0) ? c + 1 : c;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return (c % 2 == 1) ? c + 1 : c;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    return c;
}

} // namespace

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(FoldChar(b0));
            ++i;
            continue;
        }
        // Only two-byte characters (U+0080..U+07FF) have folds here; anything else is
        // copied byte by byte.
        if ((b0 & 0xE0) == 0xC0 && i + 1 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const char32_t c = (char32_t{b0 & 0x1Fu} << 6) | (b1 & 0x3Fu);
            if ((b1 & 0xC0) == 0x80 && c >= 0x80) {
                AppendUtf8(out, FoldChar(c));
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(b0);
        ++i;
    }
    return out;
}

bool EqualsFold(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // Every fold keeps the character's byte length, so texts of different lengths never
    // match; this spares the folding in most catalogue look-ups.
    if (a.size() != b.size()) {
        return false;
    }
    return FoldCase(a) == FoldCase(b);
}

bool ContainsFold(std::string_view text, std::string_view part) {
    return FoldCase(text).find(FoldCase(part)) != std::string::npos;
}

std::string_view TrimBlank(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace vx
