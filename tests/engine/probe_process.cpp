/*
 * Runs the engine_probe program from the test binary's folder as a child and talks to it one line
 * at a time over two pipes. The constructor forks it with the test's environment, reads its first
 * line, and counts it as attached only when that line starts with "ready " and ends in 1. Ask
 * writes a command line and returns the next answer line, keeping any surplus bytes for the
 * following call. Exit asks the child to end, closes the pipes and waits, killing it if it hangs;
 * Kill ends it at once. EngineBlocks opens the engine's existing log and channel blocks so a test
 * can read and write them directly, leaving a null pointer for each block that is absent.
 */
#include "tests/engine/probe_process.h"

#include "common/platform/shared_name.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vx::test {

namespace {

// Only a hung probe ever waits this long.
constexpr int kAnswerLimitMs = 20000;

} // namespace

// /proc/self/exe names the running test binary, so the sibling is found in its folder whatever the
// working directory.
std::string SiblingExecutable(const char* name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

ProbeProcess::ProbeProcess() {
    int in[2];
    int out[2];
    // Close-on-exec keeps every pipe end out of the probe except the two that dup2 places on its
    // stdin and stdout. If a pipe cannot be made, no process starts, Ask answers "" and Attached
    // stays false.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    const std::string path = SiblingExecutable("engine_probe");
    // Without a language folder of the test's own the probe would read the files beside it
    // in the build tree and write its chosen language there: it gets the settings folder.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    const char* home = std::getenv("VX_HOME");
    if (std::getenv("VX_LANG_DIR") == nullptr && home != nullptr) {
        environment.push_back(std::string("VX_LANG_DIR=") + home);
    }
    // envp points into the strings of environment, which gets no more entries after this point, so
    // the pointers stay valid through execve.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execve(path.c_str(), argv, envp.data());
        // This runs only when execve fails. _exit skips the copied parent's cleanup, and the
        // parent then reads end of file, so the probe is not attached.
        _exit(127);
    }
    // The parent drops the child's pipe ends, so a read sees end of file once the probe exits
    // rather than blocking.
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    const std::string ready = Ask("");
    // The prefix check comes first, so back() is never called on an empty answer.
    attached_ = ready.rfind("ready ", 0) == 0 && ready.back() == '1';
}

ProbeProcess::~ProbeProcess() {
    if (pid_ > 0) {
        Exit();
    }
}

std::string ProbeProcess::Ask(const std::string& command) {
    if (fromChild_ < 0) {
        return {};
    }
    if (!command.empty()) {
        const std::string line = command + "\n";
        if (write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return {};
        }
    }
    for (;;) {
        // A line already buffered is returned without reading, and bytes after its newline stay
        // for the next call.
        const size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string answer = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return answer;
        }
        pollfd wait{fromChild_, POLLIN, 0};
        // No data within 20 seconds, end of file and a read error all give an empty answer.
        if (poll(&wait, 1, kAnswerLimitMs) <= 0) {
            return {};
        }
        char chunk[512];
        const ssize_t count = read(fromChild_, chunk, sizeof chunk);
        if (count <= 0) {
            return {};
        }
        buffered_.append(chunk, static_cast<size_t>(count));
    }
}

int ProbeProcess::Exit() {
    if (pid_ <= 0) {
        return -1;
    }
    const std::string line = "exit\n";
    [[maybe_unused]] ssize_t written = write(toChild_, line.data(), line.size());
    // Closing both pipes right after the exit line also gives the probe end of file on its input.
    Reap();
    // A probe that hangs is killed rather than left behind.
    int status = 0;
    pid_t ended = 0;
    // Checks every 10 ms. After 20000 ms of waiting the probe is killed and reaped, and a killed
    // or signalled probe reports -1.
    for (int waited = 0; (ended = waitpid(pid_, &status, WNOHANG)) == 0; waited += 10) {
        if (waited >= kAnswerLimitMs) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        usleep(10000);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ProbeProcess::Kill() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGKILL);
    // The blocking wait reaps the child, so no zombie is left.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    Reap();
}

void ProbeProcess::Reap() {
    if (toChild_ >= 0) {
        close(toChild_);
        toChild_ = -1;
    }
    if (fromChild_ >= 0) {
        close(fromChild_);
        fromChild_ = -1;
    }
}

EngineBlocks::EngineBlocks() {
    // Mode::Open only opens blocks that exist, so nothing is created when no engine runs. Each
    // SharedBlock member keeps its mapping for the life of this object.
    if (logBlock_.Acquire(SharedName(LOG_MAPPING_NAME), LOG_SHMEM, SharedBlock::Mode::Open) ==
        SharedBlock::Status::Opened) {
        log_ = static_cast<_F_Log_mapping*>(logBlock_.Data());
    }
    for (int n = 0; n < TXRX_CHANNELS; ++n) {
        SharedBlock& block = channelBlocks_[size_t(n)];
        if (block.Acquire(SharedName(TxRxMappingName(n)), TXRX_SHMEM, SharedBlock::Mode::Open) ==
            SharedBlock::Status::Opened) {
            channels_[size_t(n)] = static_cast<_F_TxRx_mapping*>(block.Data());
        }
    }
}

} // namespace vx::test
