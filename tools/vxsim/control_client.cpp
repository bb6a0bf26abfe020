/*
 * Client side of the control socket: connects to a Unix stream socket, sends one command followed
 * by a newline, reads until a newline arrives, prints the answer, and turns it into an exit code.
 */
#include "tools/vxsim/control_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace vx::sim {

int SendControl(const std::string& socketPath, const std::string& command) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path also needs room for a terminating zero; the zero-initialised address supplies that
    // zero because memcpy does not copy one.
    if (socketPath.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "vxsim: socket path too long\n");
        return 2;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "vxsim: cannot reach %s: %s\n", socketPath.c_str(),
                     std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return 2;
    }
    const std::string line = command + "\n";
    std::string answer;
    // MSG_NOSIGNAL turns a peer that has already closed into a failed send instead of a SIGPIPE.
    // Reading stops at the first chunk containing a newline, or when the peer closes or errors;
    // any bytes after that newline are printed too.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
        char buffer[4096];
        while (answer.find('\n') == std::string::npos) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            answer.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    if (answer.find('\n') == std::string::npos) {
        std::fprintf(stderr, "vxsim: no answer from %s\n", socketPath.c_str());
        return 2;
    }
    std::fputs(answer.c_str(), stdout);
    // rfind with position 0 tests only whether the answer starts with "ok".
    return answer.rfind("ok", 0) == 0 ? 0 : 1;
}

} // namespace vx::sim
