#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace vx {

// A program started by the launcher, held through a pidfd: the process is signalled and
// waited for through that descriptor only, so a process id that has ended and been given
// to another process is never signalled.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (no arguments, the caller's environment, default signal handling,
    // only standard input, output and error inherited) in `workDir` (empty: the caller's).
    // False with the system's error text when it cannot be started.
    bool Start(const std::string& path, const std::string& workDir, std::string& error);

    // True while the program runs; when it has ended, collects it and keeps its exit code.
    bool Running();
    // Waits up to `ms` milliseconds for the end; true when the program has ended.
    bool WaitEnd(int ms);
    // Sends a signal; false with the system's error text when it could not be sent.
    bool Signal(int signal, std::string& error);

    pid_t Pid() const { return pid_; }
    // The exit status, or 128 + the signal that ended it; 0 when the end was our own
    // termination (the way a terminated program reports 0) or could not be read.
    uint32_t ExitCode() const { return exitCode_; }

private:
    void Collect();

    int pidfd_ = -1;
    pid_t pid_ = 0;
    bool ended_ = true;
    bool terminated_ = false;
    uint32_t exitCode_ = 0;
};

} // namespace vx
