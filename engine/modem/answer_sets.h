#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vx {

// What completes the answer to a modem command. Any: whatever arrives. The text sets are
// complete when one of their texts occurs in what was received. RsFrame: one whole RS frame.
enum class AnswerSet { Any, Default, PinQuery, Call, RsFrame };

std::span<const char* const> AnswerTexts(AnswerSet set);

// True when a text of the set occurs in the answer (never for Any and RsFrame).
bool HasAnswerText(std::string_view answer, AnswerSet set);

// The signal value of a "+CSQ:" answer: after the tag the first digit (a control character
// stops the search), then exactly two digits, in 0..31. Nothing otherwise (one digit, 99,
// three digits, no tag).
std::optional<int> CsqValue(std::string_view answer);

} // namespace vx
