#pragma once

// Letter-case folding and trimming for names typed by users (function names, constant
// words, types). Covers ASCII and the Latin letters of Latin-1 and Latin Extended-A, so
// Polish capitals (Ą Ć Ę Ł Ń Ó Ś Ź Ż) fold as well.

#include <string>
#include <string_view>

namespace vx {

// Lower-case form of a UTF-8 text; bytes that do not form a valid character stay as they
// are.
std::string FoldCase(std::string_view text);
// True when both texts are equal ignoring letter case.
bool EqualsFold(std::string_view a, std::string_view b);
// True when `text` contains `part` ignoring letter case.
bool ContainsFold(std::string_view text, std::string_view part);
// The text without surrounding spaces, tabs and line ends.
std::string_view TrimBlank(std::string_view text);

} // namespace vx
