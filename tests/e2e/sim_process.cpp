/*
 * Runs the vxsim binary found next to the test as a child process, with its standard output on a
 * pipe and its standard input on /dev/null. The constructor reads that output until a "ready" line
 * appears, the pipe closes, or 20 s pass. It then keeps the whole text and takes the pty path from
 * the word after "pty". Stop, which the destructor also calls, sends SIGTERM and collects the exit
 * code. SimControl runs "vxsim ctl" once per command and returns its output.
 */
#include "tests/e2e/sim_process.h"

#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

extern char** environ;

namespace vx::test {

std::filesystem::path ToolBeside(const char* name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

SimProcess::SimProcess(const std::vector<std::string>& args) {
    int out[2];
    // If the pipe cannot be made, the object stays unstarted with no child process.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> all = {ToolBeside("vxsim").string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends are close-on-exec. The duplicate on descriptor 1 is not, so the child keeps
    // only its standard output.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(out[0]);
        return;
    }
    // Start-up prints where it serves, then "ready".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[512];
    while (output_.find("ready\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        // The time left is recomputed on every pass. A poll timeout, an error or end-of-file ends
        // the wait early.
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
            break;
        }
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        output_.append(buffer, size_t(n));
    }
    ::close(out[0]);
    // Output after "ready" is not read, because the pipe is closed above. Started is true only if
    // "ready" arrived as a whole word.
    std::istringstream lines(output_);
    std::string word;
    while (lines >> word) {
        if (word == "pty") {
            lines >> ptyPath_;
        } else if (word == "ready") {
            started_ = true;
        }
    }
}

SimProcess::~SimProcess() {
    Stop();
}

int SimProcess::Stop() {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    const pid_t pid = pid_;
    // The pid is cleared before waiting, so a second Stop or the destructor returns -1 at once.
    pid_ = -1;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string SimControl(const std::filesystem::path& socket, const std::string& command) {
    // The command is split on whitespace into separate arguments; "set registers=1234" becomes
    // "ctl SOCKET set registers=1234". Only standard output is returned.
    std::vector<std::string> args = {"ctl", socket.string()};
    std::istringstream words(command);
    std::string word;
    while (words >> word) {
        args.push_back(word);
    }
    return RunTool(ToolBeside("vxsim").string(), args).out;
}

} // namespace vx::test
