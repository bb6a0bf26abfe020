#include "common/services/exe_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vx {
namespace {

// Through the system calls: the C library's wrappers are missing their C linkage in
// some versions.
int PidfdOpen(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0U));
}

int PidfdSendSignal(int pidfd, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U));
}

// Spawn attributes and file actions freed on every path.
struct SpawnSetup {
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
};

} // namespace

ChildProcess::~ChildProcess() {
    if (pidfd_ >= 0) {
        close(pidfd_);
    }
}

bool ChildProcess::Start(const std::string& path, const std::string& workDir, std::string& error) {
    // A relative program path names a file of the caller's folder, not of the new one.
    std::error_code ec;
    const std::string program = std::filesystem::absolute(path, ec).string();
    if (ec) {
        error = ec.message();
        return false;
    }
    SpawnSetup setup;
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The program gets no descriptor of ours beyond the standard three: not the serial
    // port, the settings database or a shared block.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    if (!workDir.empty()) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, workDir.c_str());
    }
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int result =
        posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv, environ);
    if (result != 0) {
        error = std::strerror(result);
        return false;
    }
    pid_ = pid;
    ended_ = false;
    terminated_ = false;
    exitCode_ = 0;
    pidfd_ = PidfdOpen(pid);
    if (pidfd_ < 0) {
        // Already gone and collected by someone else: nothing is left to wait for.
        ended_ = true;
    }
    return true;
}

void ChildProcess::Collect() {
    siginfo_t info{};
    if (waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG) != 0) {
        if (errno != EINTR) {
            ended_ = true; // collected elsewhere (SIGCHLD ignored): its code is lost
        }
        return;
    }
    if (info.si_pid == 0) {
        return;
    }
    ended_ = true;
    if (info.si_code == CLD_EXITED) {
        exitCode_ = static_cast<uint32_t>(info.si_status);
    } else if (!terminated_) {
        exitCode_ = 128 + static_cast<uint32_t>(info.si_status);
    }
}

bool ChildProcess::Running() {
    if (!ended_) {
        Collect();
    }
    return !ended_;
}

bool ChildProcess::WaitEnd(int ms) {
    if (!Running()) {
        return true;
    }
    pollfd end{pidfd_, POLLIN, 0};
    poll(&end, 1, ms);
    return !Running();
}

bool ChildProcess::Signal(int signal, std::string& error) {
    if (!Running()) {
        error = std::strerror(ESRCH);
        return false;
    }
    if (PidfdSendSignal(pidfd_, signal) != 0) {
        error = std::strerror(errno);
        return false;
    }
    terminated_ = true;
    return true;
}

} // namespace vx
