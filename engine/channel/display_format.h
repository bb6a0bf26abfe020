#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// Monitor lines are cut into pieces of this many characters.
inline constexpr size_t kDisplayWidth = 90;
inline constexpr std::string_view kTxPrefix = "   »  ";
inline constexpr std::string_view kRxPrefix = "«     ";
inline constexpr std::string_view kContinuation = "      ";

// The monitor lines (UTF-8) of one block: nothing when it contains "VD:(" or has fewer than
// two bytes. Hex mode shows every byte as "%02X "; text mode shows the printable bytes (bytes
// from 0x80 as Latin-1 characters), digits as "*" when the block carries "+CPIN", and then
// one "." for every control byte other than CR and LF. Lines longer than 90 characters go
// on in lines of six spaces and at most 90 characters.
std::vector<std::string> DisplayLineTexts(std::string_view prefix, const uint8_t* bytes,
                                          size_t count, bool hex);

// Text mode splits the block at every carriage return and shows each piece as above; hex
// mode shows it at once.
std::vector<std::string> DisplayTxtTexts(std::string_view prefix, const uint8_t* bytes,
                                         size_t count, bool hex);

} // namespace vx
