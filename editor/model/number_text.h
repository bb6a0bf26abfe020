#pragma once

// Strict number reading for cell texts: the whole text must be the number.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vx {

// Decimal digits only (no sign), value up to 0xFFFFFFFF.
std::optional<std::uint32_t> ParseUnsignedDecimal(std::string_view text);
// Hexadecimal digits only (no prefix), value up to 0xFFFFFFFF.
std::optional<std::uint32_t> ParseHexDigits(std::string_view text);
// Optional sign and decimal digits, or "0x"/"0X" and hexadecimal digits; 32-bit range.
std::optional<std::int64_t> ParseInteger(std::string_view text);

} // namespace vx
