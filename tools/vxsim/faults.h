#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vx::sim {

// The fault switches. Each is set by name, from the command line (--NAME VALUE) and from the
// control socket (NAME VALUE); 0 or "off" switches a fault off. Setting a counted fault starts
// its count again, so "drop-every 3" drops the third reply from then on.
class Faults {
public:
    // Names: silence-after N, drop-every N, duplicate on|off, reorder MS, delay MS,
    // corrupt-crc-every N, baud B, error REQHEX=CODE (CODE "off" removes it). Empty text on
    // success, else the error.
    std::string Set(const std::string& name, const std::string& value);
    void Clear();
    std::string Describe() const;

    struct Decision {
        bool send = true;
        std::string dropReason;
        bool corruptCrc = false;
        bool duplicate = false;
        unsigned delayMs = 0;
    };
    // Called once for every reply the module produced, in order.
    Decision NextReply();

    // The injected error code for a request, if one of the error rules matches its start.
    std::optional<uint8_t> InjectedError(std::span<const uint8_t> request) const;

    unsigned baud() const { return baud_; }
    unsigned reorderMs() const { return reorderMs_; }

private:
    struct ErrorRule {
        std::vector<uint8_t> prefix;
        uint8_t code = 0;
    };

    unsigned silenceAfter_ = 0;
    unsigned dropEvery_ = 0;
    unsigned corruptEvery_ = 0;
    bool duplicate_ = false;
    unsigned reorderMs_ = 0;
    unsigned delayMs_ = 0;
    unsigned baud_ = 0;
    std::vector<ErrorRule> errors_;

    unsigned silenceCount_ = 0;
    unsigned dropCount_ = 0;
    unsigned corruptCount_ = 0;
};

// "71 01 0E" style: upper-case hexadecimal bytes separated by blanks.
std::string HexBytes(std::span<const uint8_t> bytes);

// Hexadecimal bytes written together or with blanks ("710005" or "71 00 05").
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text);

} // namespace vx::sim
