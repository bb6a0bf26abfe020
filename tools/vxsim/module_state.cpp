/*
 * Gives the four word spaces their control-output keys, clearing mask bits and sizes, fills them
 * with recognisable default contents, and checks password, serial and date text before it is
 * stored. Each check returns empty text on success or an error message.
 */
#include "tools/vxsim/module_state.h"

#include <cctype>

namespace vx::sim {

// These keys appear as key=value tokens in the control answers.
const char* SpaceKey(Space space) {
    switch (space) {
    case Space::Outputs:
        return "outputs";
    case Space::Registers:
        return "registers";
    case Space::SFlags:
        return "s_flags";
    case Space::MFlags:
        return "m_flags";
    }
    return "";
}

// These bits pick spaces in the clearing request's mask byte.
uint8_t SpaceMaskBit(Space space) {
    switch (space) {
    case Space::Outputs:
        return 0x01;
    case Space::Registers:
        return 0x04;
    case Space::SFlags:
        return 0x20;
    case Space::MFlags:
        return 0x40;
    }
    return 0;
}

// Registers hold 64 words; every other space holds 16.
size_t SpaceWords(Space space) {
    return space == Space::Registers ? 64 : 16;
}

std::array<std::vector<uint16_t>, 4> ModuleState::DefaultSpaces() {
    // Non-zero contents, so that a clearing is visible without setting anything up.
    std::array<std::vector<uint16_t>, 4> result;
    for (const Space space : kSpaces) {
        auto& words = result[size_t(space)];
        words.resize(SpaceWords(space));
        for (size_t i = 0; i < words.size(); ++i) {
            // The high byte is the space's enumerator value plus one, and the low byte is the word
            // index plus one: the space with value 0 starts 0x0101, 0x0102, and so on.
            words[i] = uint16_t(((size_t(space) + 1) << 8) | (i + 1));
        }
    }
    return result;
}

namespace {

// Checks only the sequence shape: the lead byte's high bits give a length of 1 to 4, and each
// following byte must start with bits 10. A sequence cut off by the end of the text fails.
bool ValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t len = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        if (len == 0 || i + len > text.size()) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) {
                return false;
            }
        }
        i += len;
    }
    return true;
}

// The caller keeps the range inside the text; CheckDate tests the length of 19 first, and && stops
// the evaluation if that fails.
bool AllDigits(const std::string& text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string CheckPassword(const std::string& text) {
    if (!ValidUtf8(text)) {
        return "password is not valid UTF-8";
    }
    // Control characters would break the state file's lines; a zero would end the password.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "password holds a control character";
        }
    }
    // At most 32 password bytes travel behind the prefix, so 32 characters hold only
    // while every character is one byte.
    if (text.size() > kMaxPasswordBytes) {
        return "password longer than 32 bytes";
    }
    return {};
}

std::string CheckSerial(const std::string& text) {
    // Exactly 8 hexadecimal digits; both upper and lower case pass.
    if (text.size() != 8) {
        return "serial number must be 8 hexadecimal digits";
    }
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return "serial number must be 8 hexadecimal digits";
        }
    }
    return {};
}

std::string CheckDate(const std::string& text) {
    // Only the layout and the digits are checked, not whether values such as the month or hour are
    // in range.
    const bool shaped = text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
                        text[13] == ':' && text[16] == ':' && AllDigits(text, 0, 4) &&
                        AllDigits(text, 5, 2) && AllDigits(text, 8, 2) && AllDigits(text, 11, 2) &&
                        AllDigits(text, 14, 2) && AllDigits(text, 17, 2);
    return shaped ? std::string() : std::string("date must read YYYY-MM-DD HH:MM:SS");
}

} // namespace vx::sim
