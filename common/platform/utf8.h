#pragma once

#include "common/vx0_export.h"

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 helpers: limits are counted in characters and a cut never splits a character.
// A byte that does not start a valid sequence counts as one character of its own.
namespace vx {

// Number of characters.
VX0_API std::size_t Utf8Length(std::string_view text);

// Bytes of the character starting at pos (1 for a stray byte, 0 at the end).
VX0_API std::size_t Utf8CharLength(std::string_view text, std::size_t pos);

// The first maxChars characters of the text.
VX0_API std::string Utf8Cut(std::string_view text, std::size_t maxChars);

// Copies at most maxChars whole characters that fit destSize - 1 bytes and terminates the
// destination with a zero. Returns the number of bytes copied (without the zero).
VX0_API std::size_t Utf8CopyChars(char* dest, std::size_t destSize, std::string_view src,
                                  std::size_t maxChars);

// Appends the code point as UTF-8.
VX0_API void AppendUtf8(std::string& out, char32_t c);

// Bytes of the well-formed sequence at pos, with its code point in c; 0 (c untouched) when
// the byte there starts none or pos is at the end.
VX0_API std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& c);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values > U+10FFFF).
VX0_API bool IsValidUtf8(std::string_view bytes);

// Text of a file: valid UTF-8 as it is, anything else read as Windows-1250.
VX0_API std::string DecodeFileText(std::string_view bytes);
// The same decided for each line (ended by LF) on its own.
VX0_API std::string DecodeFileLines(std::string_view bytes);

VX0_API std::string Windows1250ToUtf8(std::string_view bytes);

// Characters without a Windows-1250 code become the replacement byte.
VX0_API std::string Utf8ToWindows1250(std::string_view text, char replacement = '?');

// ASCII case-insensitive comparison (names in files and settings are ASCII).
VX0_API bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace vx
