#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vx::sim {

struct ModuleState;

// The four scrambling bytes a module derives from its own identity replies: K0 from the
// configuration id, K3 from the serial number, K1, K2 and K4 from the configuration date,
// then mixed (Ki ^= Ki+1).
std::array<uint8_t, 4> AccessKey(const ModuleState& state);

// Undoes the scrambling of the bytes behind a password-bearing prefix and compares them with
// the module's password: every password byte, the scrambled terminating zero when there was
// room for it, and nothing but zero padding after that.
bool PasswordMatches(std::span<const uint8_t> scrambled, const std::string& password,
                     const std::array<uint8_t, 4>& key);

} // namespace vx::sim
