// modemsim: a scripted GSM modem on a pseudo-terminal (see --help).
#include "data_program.h"
#include "modem.h"
#include "options.h"
#include "transcript.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using modemsim::Millis;

// Bytes for the terminal collect here and go out together after each event, so that an
// answer's lines arrive as one block like a real modem's; they also wait here while the
// reader is slow or absent, up to a bound.
class PtyLine : public modemsim::Line {
public:
    PtyLine(int fd, modemsim::Transcript& transcript) : fd_(fd), transcript_(transcript) {}
    void Send(std::string_view bytes) override {
        // Once the queue would pass kLimit (1 MiB), the whole new block is dropped rather than
        // part of it. lost_ then stays set, which makes main return 1.
        if (out_.size() + bytes.size() > kLimit) {
            transcript_.Write('#', "terminal not reading: " + std::to_string(bytes.size()) +
                                       " bytes lost");
            lost_ = true;
            return;
        }
        out_.append(bytes);
    }
    void Flush() {
        // The master is non-blocking, so a full terminal buffer ends this loop with a failed
        // write. The rest stays queued until ppoll reports POLLOUT.
        while (!out_.empty()) {
            const ssize_t n = write(fd_, out_.data(), out_.size());
            if (n <= 0) {
                return;
            }
            out_.erase(0, static_cast<size_t>(n));
        }
    }
    bool Waiting() const { return !out_.empty(); }
    bool Lost() const { return lost_; }

private:
    static constexpr size_t kLimit = 1 << 20;
    int fd_;
    modemsim::Transcript& transcript_;
    std::string out_;
    bool lost_ = false;
};

int Fail(const char* what) {
    std::fprintf(stderr, "modemsim: %s: %s\n", what, std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    modemsim::Options options;
    // A non-negative result is used as the exit code at once; a negative one means carry on.
    if (const int rc = modemsim::ParseOptions(argc, argv, options); rc >= 0) {
        return rc;
    }
    modemsim::Transcript transcript;
    if (!options.transcript.empty() && !transcript.Open(options.transcript)) {
        return Fail(options.transcript.c_str());
    }

    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return Fail("openpty");
    }
    // The simulator keeps the slave open itself, so the master never sees a hang-up while the
    // terminal program closes and reopens the port.
    termios raw{};
    // Raw mode keeps the line discipline from echoing, translating line ends or acting on control
    // characters. Bytes then reach the modem as the terminal program sent them.
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The master is non-blocking so that Flush and the reads below never stall the loop.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    const std::string slavePath = ttyname(slave);

    if (!options.link.empty()) {
        // A leftover link or FIFO from an earlier run is removed first; otherwise symlink and
        // mkfifo would fail because the path exists.
        unlink(options.link.c_str());
        if (symlink(slavePath.c_str(), options.link.c_str()) != 0) {
            return Fail(options.link.c_str());
        }
    }
    int control = -1;
    if (!options.control.empty()) {
        unlink(options.control.c_str());
        if (mkfifo(options.control.c_str(), 0600) != 0) {
            return Fail(options.control.c_str());
        }
        // Opened for writing too, so that a writer closing it never ends the stream.
        control = open(options.control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (control < 0) {
            return Fail(options.control.c_str());
        }
    }

    // SIGTERM and SIGINT stay blocked except inside ppoll, which swaps in the waiting mask. A stop
    // request can then only arrive while ppoll is waiting: it interrupts ppoll with EINTR and the
    // loop test sees stop. A signal that lands between the test and the wait is not lost.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    static volatile sig_atomic_t stop = 0;
    struct sigaction onStop {};
    onStop.sa_handler = [](int) { stop = 1; };
    sigaction(SIGTERM, &onStop, nullptr);
    sigaction(SIGINT, &onStop, nullptr);
    // With SIGPIPE ignored, writing to a data program that has exited makes DataProgram::Write
    // fail instead of killing the simulator.
    signal(SIGPIPE, SIG_IGN);
    sigset_t waiting;
    sigprocmask(SIG_BLOCK, nullptr, &waiting);
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGINT);

    // The slave path goes to stdout and is flushed at once, so a wrapping script can read which
    // port to open.
    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);
    transcript.Write('#', "ready on " + slavePath);

    PtyLine line(master, transcript);
    modemsim::DataProgram program;
    modemsim::Modem modem(options, transcript, line, program);
    size_t nextScheduled = 0;
    std::string controlText;
    char buffer[4096];
    bool failed = false;

    while (!stop && !modem.QuitRequested()) {
        Millis now = modemsim::Now();
        // Schedule entries fire in list order, each once now reaches its time. The loop stops at
        // the first entry still in the future.
        while (nextScheduled < options.schedule.size() &&
               options.schedule[nextScheduled].at <= now) {
            modem.Action(options.schedule[nextScheduled++].action, now);
        }
        modem.Tick(now);
        line.Flush();
        // The wait ends at the earlier of the modem's next deadline and the next scheduled entry;
        // -1 means neither exists, and then the wait is 1000 ms. Example: deadline 1250 and now
        // 1000 give a 250 ms wait, so tv_sec is 0 and tv_nsec is 250000000.
        Millis deadline = modem.NextDeadline();
        if (nextScheduled < options.schedule.size() &&
            (deadline < 0 || options.schedule[nextScheduled].at < deadline)) {
            deadline = options.schedule[nextScheduled].at;
        }
        // POLLOUT is asked for only while bytes are queued; otherwise an always-writable master
        // would wake the loop at once. A control or program descriptor of -1 is ignored by ppoll,
        // so a missing FIFO or idle program reports nothing.
        pollfd fds[3] = {{master, static_cast<short>(POLLIN | (line.Waiting() ? POLLOUT : 0)), 0},
                         {control, POLLIN, 0},
                         {program.OutputFd(), POLLIN, 0}};
        timespec timeout{};
        const Millis wait = deadline < 0 ? 1000 : std::max<Millis>(0, deadline - now);
        timeout.tv_sec = wait / 1000;
        timeout.tv_nsec = (wait % 1000) * 1000000;
        if (ppoll(fds, 3, &timeout, &waiting) < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed = true;
            break;
        }
        now = modemsim::Now();
        if (fds[0].revents & POLLOUT) {
            line.Flush();
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                modem.Received(std::string_view(buffer, static_cast<size_t>(n)), now);
            }
        }
        if (fds[1].revents & POLLIN) {
            // Control input is split at newlines. A partial line waits in controlText until its
            // end arrives, and blank lines are skipped.
            const ssize_t n = read(control, buffer, sizeof buffer);
            if (n > 0) {
                controlText.append(buffer, static_cast<size_t>(n));
            }
            size_t end;
            while ((end = controlText.find('\n')) != std::string::npos) {
                const std::string action = controlText.substr(0, end);
                controlText.erase(0, end + 1);
                if (!action.empty() && !modem.Action(action, now)) {
                    std::fprintf(stderr, "modemsim: unknown action: %s\n", action.c_str());
                }
            }
        }
        // POLLHUP is included because, after the program closes its output, read returns 0 and
        // that is handled as the program ending. A failed read is handled the same way.
        if (fds[2].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(program.OutputFd(), buffer, sizeof buffer);
            if (n > 0) {
                modem.FromProgram(std::string_view(buffer, static_cast<size_t>(n)));
            } else {
                modem.ProgramEnded();
            }
        }
        // Ticking again after input lets answers due now, and forwarded data, go out in this pass
        // rather than after the next wait.
        modem.Tick(modemsim::Now());
        line.Flush();
    }
    program.Stop();
    if (!options.link.empty()) {
        unlink(options.link.c_str());
    }
    if (!options.control.empty()) {
        unlink(options.control.c_str());
    }
    // Exits with 1 if ppoll failed, the transcript reported a failure, or terminal bytes were
    // dropped.
    return failed || transcript.Failed() || line.Lost() ? 1 : 0;
}
