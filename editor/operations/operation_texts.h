#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vx {

// A key of section VXprog_prg and its Polish default.
struct OperationText {
    const char* key;
    const char* text;
};

// The module operations' own keys of section VXprog_prg that the main window's table does
// not carry (the clearing progress window, the question before a read replaces unsaved
// changes).
std::span<const OperationText> OperationTexts();

// The Polish default of one of them; empty when the key is not one of them.
std::string OperationDefault(std::string_view key);

} // namespace vx
