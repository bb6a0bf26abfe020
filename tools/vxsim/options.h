#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vx::sim {

struct ExtraModule {
    uint32_t address = 0;
    std::string stateFile; // empty: none
};

struct Options {
    bool pty = true;
    std::string link;
    bool udp = true;
    uint32_t udpAddress = 0; // host order; 0 = every local address
    uint16_t udpPort = 7110;
    uint32_t moduleAddress = 0;
    std::vector<ExtraModule> extraModules;
    std::string stateFile;
    std::string programFile;
    std::vector<std::pair<std::string, std::string>> settings; // state keys, in order
    std::string control;
    std::string transcript;
    std::vector<std::pair<std::string, std::string>> faults; // fault name, value
};

// Parses the serving command line. Empty text on success, else the error.
std::string ParseOptions(const std::vector<std::string>& args, Options& options);

bool ParseAddress(const std::string& text, uint32_t& address);

const char* UsageText();

} // namespace vx::sim
