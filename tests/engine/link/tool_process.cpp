/*
 * Starts a program with posix_spawn, its standard output on a pipe, and collects that output into
 * fOutput while waiting for a given line. Stop sends SIGTERM and reaps the child; the destructor
 * calls Stop and then closes the read end.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace vx::test {

ToolProcess::ToolProcess(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copy on descriptor 1 survives
    // there.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // On failure fPid is -1, so WaitForLine returns false and Stop returns -1 at once.
    if (posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        fPid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that read returns 0 once the child exits.
    close(out[1]);
    fOut = out[0];
}

ToolProcess::~ToolProcess() {
    Stop();
    if (fOut >= 0) {
        close(fOut);
    }
}

bool ToolProcess::WaitForLine(const std::string& line, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (fPid > 0) {
        // The leading "\n" lets the first line match, and the trailing one requires a complete
        // line: "ready" matches "x\nready\n" but not "ready2\n" or an unfinished "ready".
        if (("\n" + fOutput).find("\n" + line + "\n") != std::string::npos) {
            return true;
        }
        // The remaining time is recomputed on each pass, so several reads together stay within
        // limitMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fOut, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) {
            return false;
        }
        char buffer[512];
        const ssize_t n = read(fOut, buffer, sizeof buffer);
        // End of file or an error ends the wait, since no more output can come.
        if (n <= 0) {
            return false;
        }
        fOutput.append(buffer, size_t(n));
    }
    return false;
}

int ToolProcess::Stop() {
    if (fPid <= 0) {
        return -1;
    }
    kill(fPid, SIGTERM);
    int status = 0;
    waitpid(fPid, &status, 0);
    fPid = -1;
    // A child ended by the signal has not exited normally and yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vx::test
