/*
 * Reads cell texts as numbers and succeeds only when the whole text is the number: empty text, any
 * stray character or a value too large gives no value. The unsigned decimal and hexadecimal
 * readers add up the digits in 64 bits and stop as soon as the value passes 0xFFFFFFFF.
 * ParseInteger chooses the hexadecimal path by its prefix, and otherwise takes a sign and a
 * decimal magnitude.
 */
#include "editor/model/number_text.h"

#include "common/platform/hex_digit.h"

namespace vx {

std::optional<std::uint32_t> ParseUnsignedDecimal(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so the 64-bit sum never grows past 0xFFFFFFFF * 10 + 9 and
        // cannot overflow.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> ParseHexDigits(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
    // A size above 2 means "0x" alone takes the decimal path and fails at the 'x'. The hexadecimal
    // result is not checked against the signed range, so "0xFFFFFFFF" gives 4294967295.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const auto hex = ParseHexDigits(text.substr(2));
        if (!hex) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(*hex);
    }
    bool negative = false;
    // "+" or "-" alone leaves an empty text, which ParseUnsignedDecimal rejects.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const auto magnitude = ParseUnsignedDecimal(text);
    if (!magnitude) {
        return std::nullopt;
    }
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
    // Limits decimal input to the signed 32-bit range, so "2147483648" fails while "-2147483648"
    // reads.
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return value;
}

} // namespace vx
