#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace modemsim {

// The program that carries a data phase: "/bin/sh -c CMD" with pipes on its standard input
// and output. Stopping it closes its input and ends it.
class DataProgram {
public:
    DataProgram() = default;
    DataProgram(const DataProgram&) = delete;
    DataProgram& operator=(const DataProgram&) = delete;
    ~DataProgram();

    bool Start(const std::string& command, const std::string& dialled);
    void Stop();
    bool Running() const { return pid_ > 0; }
    int OutputFd() const { return out_; }
    // Writes everything; false when the program no longer takes input.
    bool Write(std::string_view bytes);

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

} // namespace modemsim
