#include "editor/operations/operation_texts.h"

#include <array>
#include <utility>

namespace vx {

std::string OperationDefault(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTexts = {{
        {"INF_8d", "Kasowanie"},
        {"INF_8v", "zmiennych"},
        {"INF_Q0", "UWAGA!"},
        {"INF_Q1", "Program w edytorze"},
        {"INF_Q2", "nie został zapisany."},
        {"INF_Q3", "Zastąpić go"},
        {"INF_Q4", "programem z modułu?"},
    }};
    for (const auto& [name, text] : kTexts) {
        if (name == key) {
            return std::string(text);
        }
    }
    return {};
}

} // namespace vx
