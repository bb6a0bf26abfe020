/*
 * Drives the modemsim program from tests. ModemSim starts it with a transcript file and a control
 * FIFO in the caller's folder, and reads the pty slave path from the first line of its stdout.
 * Actions go in through the FIFO, and the transcript is polled until it shows they were taken;
 * Stop or the destructor ends the program. Terminal opens that slave in raw mode and exchanges AT
 * commands, with Command reading until a complete final result line arrives.
 */
#include "modemsim_process.h"

#include "common/platform/paths.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vx::test {

std::string ModemSimProgram() {
    return vx::ProgramFolder() + "modemsim";
}

ModemSim::ModemSim(const std::string& folder, const std::vector<std::string>& args)
    : transcript_(folder + "/modemsim.log"), control_(folder + "/modemsim.ctl") {
    std::vector<std::string> all = {ModemSimProgram(), "--transcript", transcript_, "--control",
                                    control_};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int out[2];
    // If the pipe or the spawn fails, pid_ stays -1 and slave_ stays empty, so Started() is false
    // and Stop() returns -1.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, so a child that exits before writing a newline produces end
    // of file instead of a hang.
    close(out[1]);
    if (rc != 0) {
        pid_ = -1;
        close(out[0]);
        return;
    }
    // The first line of its output is the slave device.
    std::string line;
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    // Each byte may take up to 20 s to arrive. Reading stops at a newline, end of file, a read
    // error or a poll time-out.
    while (poll(&p, 1, 20000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(out[0]);
    // A line cut off before its newline is discarded, so a half-written path never counts as
    // started.
    if (c == '\n') {
        slave_ = line;
    }
}

ModemSim::~ModemSim() {
    Stop();
}

int ModemSim::Stop() {
    // pid_ is reset after the wait, so a second Stop, or the destructor after Stop, returns -1
    // without sending another signal.
    if (pid_ <= 0) {
        return -1;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ModemSim::Act(const std::string& action) const {
    // Opening a FIFO for writing blocks until modemsim has it open for reading.
    const int fd = open(control_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        const std::string text = action + "\n";
        [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
        close(fd);
    }
    // Acted on once it is in the transcript, so that what the caller does next comes after.
    WaitTranscript("# action " + action + "\n");
}

std::string ModemSim::Transcript() const {
    std::ifstream in(transcript_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool ModemSim::WaitTranscript(const std::string& text, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Transcript().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Terminal::Terminal(const std::string& path) {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. Raw mode stops this
    // side from echoing bytes or translating them, such as \r.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) {
        termios raw{};
        tcgetattr(fd_, &raw);
        cfmakeraw(&raw);
        tcsetattr(fd_, TCSANOW, &raw);
    }
}

Terminal::~Terminal() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void Terminal::Send(const std::string& bytes) const {
    [[maybe_unused]] const ssize_t n = write(fd_, bytes.data(), bytes.size());
}

std::string Terminal::ReadUntil(const std::string& until, std::chrono::milliseconds limit) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[512];
    // got starts empty on each call, and a single read may carry bytes past `until`; those bytes
    // are returned too.
    while (got.find(until) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

std::string Terminal::Command(const std::string& line) {
    Send(line + "\r");
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A final result only counts once a \r\n follows it. For "AT\r\r\nOK\r\n" the OK marker is
    // found at 3 and the next \r\n from 5 sits at 7, so the reply is complete. For the same reason
    // a bare "CONNECT" waits for the rest of its line, such as "CONNECT 9600\r\n".
    const char* finals[] = {"\r\nOK\r\n", "ERROR\r\n",     "CONNECT",        "NO CARRIER\r\n",
                            "BUSY\r\n",   "NO ANSWER\r\n", "NO DIALTONE\r\n"};
    while (std::chrono::steady_clock::now() < end) {
        got += ReadUntil("\r\n", std::chrono::milliseconds(200));
        for (const char* f : finals) {
            const auto at = got.find(f);
            if (at != std::string::npos && got.find("\r\n", at + 2) != std::string::npos) {
                return got;
            }
        }
    }
    return got;
}

} // namespace vx::test
