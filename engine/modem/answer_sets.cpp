/*
 * Maps each answer set to the texts that complete it, tests a received answer against those texts,
 * and reads the two-digit signal value out of a "+CSQ:" answer.
 */
#include "engine/modem/answer_sets.h"

#include <algorithm>
#include <cctype>

namespace vx {

namespace {

constexpr const char* kDefault[] = {"OK", "ERROR"};
constexpr const char* kPinQuery[] = {"OK", "ERROR", "SIM PIN", "CPIN"};
constexpr const char* kCall[] = {"NO CARRIER", "NO DIALTONE", "NO ANSWER", "BUSY", "ERROR",
                                 "CONNECT",    "REL ASYNC",   "ASYNC",     "OK"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::span<const char* const> AnswerTexts(AnswerSet set) {
    switch (set) {
    case AnswerSet::Default:
        return kDefault;
    case AnswerSet::PinQuery:
        return kPinQuery;
    case AnswerSet::Call:
        return kCall;
    case AnswerSet::Any:
    // Any and RsFrame fall through to an empty span, so no text can ever match them.
    case AnswerSet::RsFrame:
        break;
    }
    return {};
}

bool HasAnswerText(std::string_view answer, AnswerSet set) {
    const auto texts = AnswerTexts(set);
    // A match is a substring anywhere in the answer received so far, so "CONNECT 9600" completes a
    // call through "CONNECT".
    return std::any_of(texts.begin(), texts.end(), [answer](const char* text) {
        return answer.find(text) != std::string_view::npos;
    });
}

std::optional<int> CsqValue(std::string_view answer) {
    constexpr std::string_view kTag = "+CSQ:";
    const size_t tag = answer.find(kTag);
    if (tag == std::string_view::npos) {
        return std::nullopt;
    }
    // Skips spaces and other printable non-digits after the tag; a control character such as CR
    // stops the scan and then fails the digit check below.
    size_t i = tag + kTag.size();
    while (i < answer.size() && !IsDigit(answer[i]) &&
           static_cast<unsigned char>(answer[i]) >= 0x20) {
        ++i;
    }
    // Example: "+CSQ: 17,99" stops at '1', finds '7' next and ',' third, giving 17; "+CSQ: 5,99"
    // fails as one digit; "+CSQ: 99,99" passes here but exceeds 31.
    if (i + 1 >= answer.size() || !IsDigit(answer[i]) || !IsDigit(answer[i + 1]) ||
        (i + 2 < answer.size() && IsDigit(answer[i + 2]))) {
        return std::nullopt;
    }
    const int value = (answer[i] - '0') * 10 + (answer[i + 1] - '0');
    if (value > 31) {
        return std::nullopt;
    }
    return value;
}

} // namespace vx
