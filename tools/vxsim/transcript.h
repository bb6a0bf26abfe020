#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace vx::sim {

// One line per request, reply or refused frame:
//   <seconds since start, 3 decimals> <rs|udp> <module address> <dir> <payload hex> [# note]
// dir: rx (request taken), tx (reply sent), drop (reply held back by a fault),
// bad (frame refused: the raw bytes), note (a mark from the control socket).
class Transcript {
public:
    Transcript();
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    // "-" writes to standard output. Empty text on success, else the error.
    std::string Open(const std::string& target);

    void Line(const char* link, uint32_t module, const char* dir, std::span<const uint8_t> bytes,
              const std::string& note = {});
    void Note(const std::string& text);

    bool failed() const { return failed_; }

private:
    void Write(const std::string& line);

    std::FILE* file_ = nullptr;
    bool own_ = false;
    bool failed_ = false;
    std::chrono::steady_clock::time_point start_;
};

std::string AddressText(uint32_t address);

} // namespace vx::sim
