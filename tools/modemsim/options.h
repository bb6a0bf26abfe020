#pragma once

#include <string>
#include <vector>

namespace modemsim {

// A command text pattern with how many more times it applies (negative: always).
struct Rule {
    std::string pattern;
    int times = -1;
};

// An action run at a time after start (the --at option).
struct Scheduled {
    long long at = 0;
    std::string action;
};

struct Options {
    std::string link;
    std::string transcript;
    std::string control;
    std::string dataCommand;
    std::string sim = "READY";
    std::string pin = "1234";
    int signal = 20;
    int creg = 1;
    bool attachAllowed = true;
    bool attached = false;
    std::string dialResult = "CONNECT 9600";
    std::string voiceResult = "OK";
    long long dialDelay = 0;
    std::string packetDial;
    int packetFail = 0;
    long long delay = 0;
    long long guard = 1000;
    std::vector<Rule> mute;
    std::vector<Rule> fail;
    int garbageEvery = 0;
    int dropEvery = 0;
    std::vector<Scheduled> schedule;
};

// Parses the command line. Returns -1 to go on, else the exit code to leave with (0 after
// --help, 2 after a usage error, with the message already printed).
int ParseOptions(int argc, char** argv, Options& options);

// "PATTERN" or "PATTERN:N", the pattern upper-cased.
Rule ParseRule(const std::string& text);

} // namespace modemsim
