/*
 * Runs a shell command as a child in its own process group, with one pipe into its standard input
 * and another back from its standard output. Start replaces any running child, Write pushes bytes
 * into the input pipe, and Stop closes both pipes, then signals the whole group and reaps it.
 */
#include "data_program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace modemsim {

DataProgram::~DataProgram() {
    Stop();
}

bool DataProgram::Start(const std::string& command, const std::string& dialled) {
    Stop();
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        return false;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The group is set in both child and parent, so whichever runs first, the later
        // kill(-pid_) reaches the shell and everything it starts.
        setpgid(0, 0);
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        setenv("MODEMSIM_DIALLED", dialled.c_str(), 1);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails.
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, pid);
    }
    close(toChild[0]);
    close(fromChild[1]);
    if (pid < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return false;
    }
    pid_ = pid;
    in_ = toChild[1];
    out_ = fromChild[0];
    return true;
}

bool DataProgram::Write(std::string_view bytes) {
    while (!bytes.empty() && in_ >= 0) {
        const ssize_t n = write(in_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return in_ >= 0;
}

void DataProgram::Stop() {
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    if (pid_ > 0) {
        // A program that ignores its closed input gets a second, firmer hint.
        kill(-pid_, SIGTERM);
        int status = 0;
        // Checks up to 100 times, 20 ms apart. Once the 51st wait has passed, the group also gets
        // SIGKILL.
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            poll(nullptr, 0, 20);
            if (i == 50) {
                kill(-pid_, SIGKILL);
            }
        }
        waitpid(pid_, &status, WNOHANG);
        pid_ = -1;
    }
}

} // namespace modemsim
