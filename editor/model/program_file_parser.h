#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// One line of a program file as read, before it is checked against the grid and the
// function catalogue. Numbers that did not read are absent.
struct ProgramFileLine {
    std::size_t fileLine = 0;     // line of the file where the record starts (from 1)
    std::optional<uint32_t> row;  // grid row (1-based line counter)
    std::optional<uint32_t> code; // function code = catalogue index
    // condition, parameter X, parameter Y, result, error flag
    std::array<uint32_t, 5> words{};
    std::optional<std::string> label;
    std::optional<std::string> comment;
};

// Reads a hexadecimal number the way the file reader does: an optional "0x"/"0X", then
// hexadecimal digits up to the first other character. Values beyond 32 bits saturate.
std::optional<uint32_t> ReadHexNumber(std::string_view text);

// Reads a row number or operand word: a token containing "0x" is read whole, any other
// from its third character on (files of other editors omit the prefix but keep two
// leading characters); a token of one or two characters is read whole.
std::optional<uint32_t> ReadFileNumber(std::string_view token);

// Splits the text of a program file (already UTF-8) into lines. The text is a stream of
// white-space separated tokens: seven numbers, then an optional ":label" token and an
// optional ";comment" that runs to the end of the line.
std::vector<ProgramFileLine> ParseProgramFileText(std::string_view text);

} // namespace vx
