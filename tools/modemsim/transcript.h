#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace modemsim {

// Milliseconds since the simulator started; every time inside the simulator uses it.
using Millis = long long;

Millis Now();

// One line per event, "<seconds.millis> <mark> <text>": "<" a command line received,
// ">" an answer line sent, "!" an unsolicited line, "#" a note (data phase, escape, drops).
// Control characters are written as \xNN so that each event stays on one line.
class Transcript {
public:
    bool Open(const std::string& path);
    void Write(char mark, std::string_view text);
    bool Failed() const { return failed_; }
    ~Transcript();

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

} // namespace modemsim
