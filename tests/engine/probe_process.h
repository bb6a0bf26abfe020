#pragma once

#include "common/platform/shared_block.h"
#include "engine/shared_state.h"
#include "tests/support/shared_home.h"

#include <array>
#include <string>
#include <sys/types.h>

namespace vx::test {

// One engine_probe process (it has the engine attached), driven line by line. It inherits
// the current environment, so it attaches with the test's VX_HOME.
class ProbeProcess {
public:
    ProbeProcess();
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    // Whether the process started and reported an attached engine.
    bool Attached() const { return attached_; }
    pid_t Pid() const { return pid_; }
    // Sends one command and returns its answer ("" when the process does not answer).
    std::string Ask(const std::string& command);
    // Ends the process normally (the library detaches); returns its exit status.
    int Exit();
    // Ends it with SIGKILL, without any detach.
    void Kill();

private:
    void Reap();

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffered_;
    bool attached_ = false;
};

// The engine's blocks of the current VX_HOME, mapped by the test itself (null when absent).
class EngineBlocks {
public:
    EngineBlocks();
    _F_Log_mapping* Log() const { return log_; }
    _F_TxRx_mapping* Channel(int index) const { return channels_[size_t(index)]; }

private:
    SharedBlock logBlock_;
    std::array<SharedBlock, TXRX_CHANNELS> channelBlocks_;
    _F_Log_mapping* log_ = nullptr;
    std::array<_F_TxRx_mapping*, TXRX_CHANNELS> channels_{};
};

// Path of an executable built next to the test.
std::string SiblingExecutable(const char* name);

} // namespace vx::test
