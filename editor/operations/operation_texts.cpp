#include "editor/operations/operation_texts.h"

#include <array>
#include <utility>

namespace vx {

std::string OperationDefault(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kTexts = {{
        {"INF_8d", "Kasowanie"},
        {"INF_8v", "zmiennych"},
    }};
    for (const auto& [name, text] : kTexts) {
        if (name == key) {
            return std::string(text);
        }
    }
    return {};
}

} // namespace vx
