/*
 * Holds seven key/text pairs in a static table and returns them as a span, so callers may keep it;
 * OperationDefault searches it linearly, comparing keys by content.
 */
#include "editor/operations/operation_texts.h"

#include <array>

namespace vx {

std::span<const OperationText> OperationTexts() {
    static constexpr std::array<OperationText, 7> kTexts = {{
        {"INF_8d", "Kasowanie"},
        {"INF_8v", "zmiennych"},
        {"INF_Q0", "UWAGA!"},
        {"INF_Q1", "Program w edytorze"},
        {"INF_Q2", "nie został zapisany."},
        {"INF_Q3", "Zastąpić go"},
        {"INF_Q4", "programem z modułu?"},
    }};
    return kTexts;
}

std::string OperationDefault(std::string_view key) {
    for (const OperationText& entry : OperationTexts()) {
        if (key == entry.key) {
            return entry.text;
        }
    }
    return {};
}

} // namespace vx
