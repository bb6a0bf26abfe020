#pragma once

#include "common/vx0_export.h"

#include <string_view>

namespace vx {

// Field number `wanted` (from 0) of a text line of a language file into the 48-byte text of
// an entry: ';' separates fields unless written "\;", which stands for a ';' of the text. At
// most 47 whole characters that fit 47 bytes are kept; the copy stops at the first character
// that does not fit. A line with fewer fields leaves the text empty.
VX0_API void LanguageField(std::string_view line, long long wanted, char (&text)[48]);

} // namespace vx
