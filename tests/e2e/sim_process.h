#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vx::test {

// A running vxsim (the real binary next to the test), stopped when the object goes.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Started() const { return started_; }
    const std::string& Output() const { return output_; }
    const std::string& PtyPath() const { return ptyPath_; }
    // SIGTERM and wait: the exit code, -1 if it did not exit normally.
    int Stop();

private:
    pid_t pid_ = -1;
    bool started_ = false;
    std::string output_;
    std::string ptyPath_;
};

// A tool next to the test binary.
std::filesystem::path ToolBeside(const char* name);
// vxsim ctl SOCKET COMMAND: the answer line.
std::string SimControl(const std::filesystem::path& socket, const std::string& command);

} // namespace vx::test
