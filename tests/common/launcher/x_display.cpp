/*
 * Starts a private Xvfb server when constructed and names it in DISPLAY; the destructor stops the
 * server and clears DISPLAY. Xvfb writes its display number to a pipe that it sees as descriptor 3
 * (through -displayfd 3), and the constructor reads that number before returning. Running()
 * therefore becomes true only once a number has arrived.
 */
#include "tests/common/launcher/x_display.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vx::test {

XDisplay::XDisplay() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptor 3 is the pipe's write end, and its stderr goes to /dev/null.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char xvfb[] = "Xvfb";
    char displayFd[] = "-displayfd";
    char three[] = "3";
    char noTcp[] = "-nolisten";
    char tcp[] = "tcp";
    char screen[] = "-screen";
    char zero[] = "0";
    char geometry[] = "800x600x24";
    char* argv[] = {xvfb, displayFd, three, noTcp, tcp, screen, zero, geometry, nullptr};
    const int started = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end, so a read sees end of file if Xvfb exits
    // without writing a number.
    close(pipeEnds[1]);
    if (started != 0) {
        pid_ = 0;
        close(pipeEnds[0]);
        return;
    }
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd ready{pipeEnds[0], POLLIN, 0};
    // Each poll waits up to 30 s for one byte. A timeout, end of file or newline ends the number;
    // digits read before the end are still used.
    while (poll(&ready, 1, 30000) > 0) {
        char c = 0;
        if (read(pipeEnds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(pipeEnds[0]);
    if (!number.empty()) {
        name_ = ":" + number;
        setenv("DISPLAY", name_.c_str(), 1);
    }
}

XDisplay::~XDisplay() {
    // pid_ is 0 only when the spawn failed. A server that started but gave no number is still
    // killed and reaped.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    unsetenv("DISPLAY");
}

} // namespace vx::test
