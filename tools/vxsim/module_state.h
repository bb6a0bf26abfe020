#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::sim {

constexpr size_t kMaxRows = 1024;
constexpr size_t kMaxPasswordBytes = 32;
constexpr uint16_t kEmptyFunction = 0xFFFF;
constexpr uint16_t kFunctionCount = 64;

// One program row as the module stores it: the function index and the five operand words
// (condition, parameter X, parameter Y, result, error flag).
struct ProgramRow {
    uint16_t function = kEmptyFunction;
    std::array<uint32_t, 5> words{};
    bool operator==(const ProgramRow&) const = default;
};

// The memory spaces that the clearing mask names, by mask bit.
enum class Space { Outputs, Registers, SFlags, MFlags };
constexpr std::array<Space, 4> kSpaces = {Space::Outputs, Space::Registers, Space::SFlags,
                                          Space::MFlags};
const char* SpaceKey(Space space); // state file / control key: "outputs" ...
uint8_t SpaceMaskBit(Space space); // 0x01, 0x04, 0x20, 0x40
size_t SpaceWords(Space space);    // fixed number of 16-bit words

// Everything a module keeps across requests and in its state file.
struct ModuleState {
    std::string password = "vxsim";
    uint8_t configId = 0x3A;
    std::string serial = "0001A2F3";          // 8 hexadecimal digits
    std::string date = "2026-01-15 10:20:30"; // YYYY-MM-DD HH:MM:SS
    bool running = false;
    bool readLock = false;
    std::vector<ProgramRow> program;
    std::array<std::vector<uint16_t>, 4> spaces = DefaultSpaces();

    static std::array<std::vector<uint16_t>, 4> DefaultSpaces();
    std::vector<uint16_t>& SpaceWordsOf(Space space) { return spaces[size_t(space)]; }
    const std::vector<uint16_t>& SpaceWordsOf(Space space) const { return spaces[size_t(space)]; }
};

// Checks of the identity texts; empty when valid, else the reason.
std::string CheckPassword(const std::string& text);
std::string CheckSerial(const std::string& text);
std::string CheckDate(const std::string& text);

} // namespace vx::sim
