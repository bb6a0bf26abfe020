#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace vx::test {

// A tool started for a test (vxsim), whose standard output is read line by line until it
// reports that it is ready; ended with SIGTERM.
class ToolProcess {
public:
    ToolProcess(const std::string& program, const std::vector<std::string>& args);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Waits up to `limitMs` for a line equal to `line`; the lines before it are kept.
    bool WaitForLine(const std::string& line, int limitMs);
    const std::string& Output() const { return fOutput; }
    // SIGTERM and the exit code (-1 unless it exited normally).
    int Stop();

private:
    pid_t fPid = -1;
    int fOut = -1;
    std::string fOutput;
};

} // namespace vx::test
