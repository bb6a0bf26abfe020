#pragma once

#include <string>
#include <string_view>

namespace vx {

// Polish defaults of the module operations' own keys of section VXprog_prg that the main
// window's table does not carry (the clearing progress window, the question before a read
// replaces unsaved changes).
// Empty when the key is not one of them.
std::string OperationDefault(std::string_view key);

} // namespace vx
