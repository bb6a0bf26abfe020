#include "tools/vxsim/access_key.h"

#include "tools/vxsim/module_state.h"

namespace vx::sim {
namespace {

unsigned HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return unsigned(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return unsigned(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return unsigned(c - 'a' + 10);
    }
    return 0;
}

unsigned TwoDecimal(const std::string& text, size_t at) {
    return unsigned(text[at] - '0') * 10 + unsigned(text[at + 1] - '0');
}

} // namespace

std::array<uint8_t, 4> AccessKey(const ModuleState& state) {
    // The date text YYYY-MM-DD HH:MM:SS sits at reply offset 3, so the pairs at reply offsets
    // 11, 14 and 17 are the day, the hour and the minute.
    std::array<uint8_t, 5> k{};
    k[0] = state.configId;
    k[1] = uint8_t(TwoDecimal(state.date, 8));
    k[2] = uint8_t(4 * TwoDecimal(state.date, 14));
    k[3] = uint8_t(HexDigit(state.serial[6]) * 16 + HexDigit(state.serial[7]));
    k[4] = uint8_t(10 * TwoDecimal(state.date, 11));
    for (size_t i = 0; i < 4; ++i) {
        k[i] ^= k[i + 1];
    }
    return {k[0], k[1], k[2], k[3]};
}

bool PasswordMatches(std::span<const uint8_t> scrambled, const std::string& password,
                     const std::array<uint8_t, 4>& key) {
    const size_t p = password.size() + 1; // the terminating zero is scrambled too
    if (scrambled.size() < password.size()) {
        return false;
    }
    for (size_t j = 0; j < scrambled.size(); ++j) {
        const uint8_t plain =
            j < p ? uint8_t(scrambled[j] ^ key[j % 4] ^ uint8_t(11 * j)) : scrambled[j];
        const uint8_t expected = j < password.size() ? static_cast<uint8_t>(password[j]) : 0;
        if (plain != expected) {
            return false;
        }
    }
    return true;
}

} // namespace vx::sim
