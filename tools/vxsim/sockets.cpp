/*
 * Wraps the POSIX calls that open the simulator's pseudo-terminal, UDP socket and Unix control
 * listener. Each opener returns empty text on success, or an error built by Errno from the current
 * errno. The UDP socket has IP_PKTINFO set, so ReceiveDatagram records the local address each
 * datagram arrived at, and SendDatagram can pass that address back as the source of the reply. The
 * master, the UDP socket and the listener are all made non-blocking and close-on-exec.
 */
#include "tools/vxsim/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx::sim {

// Reads errno at the moment it is called, so it has to be reached straight after the call that
// failed.
std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string OpenPty(int& master, std::string& slavePath) {
    char name[256] = {};
    int slave = -1;
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        return Errno("openpty");
    }
    slavePath = name;
    // The settings stay with the terminal for the clients that open it later.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    return {};
}

// Poll with no requested events and a zero timeout still reports POLLHUP, and POLLHUP on the
// master means no process holds the slave open; a poll error also counts as no client.
bool PtyClientPresent(int master) {
    pollfd p{master, 0, 0};
    return ::poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
}

std::string OpenUdpSocket(uint32_t address, uint16_t& port, int& fd) {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return Errno("socket");
    }
    // SO_REUSEADDR lets a second socket bind the same port, and IP_PKTINFO makes the kernel attach
    // each datagram's destination address, which ReceiveDatagram reads back.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    // Address and port arrive in host order; an address of 0 binds every local address.
    bound.sin_addr.s_addr = htonl(address);
    bound.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
        return Errno("bind UDP port " + std::to_string(port));
    }
    // When the caller asked for port 0 the kernel chose one, and getsockname reads the chosen port
    // back into `port`.
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    port = ntohs(bound.sin_port);
    return {};
}

std::string OpenUnixListener(const std::string& path, int& fd) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address supplies the terminating zero, so a path as long as sun_path itself is
    // refused.
    if (path.size() >= sizeof address.sun_path) {
        return "control socket path too long: " + path;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return Errno("socket");
    }
    struct stat info {};
    // Only an existing socket is unlinked: a regular file makes bind fail instead of being
    // deleted, and lstat reports a symlink as a link, so a link is left in place too.
    if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        ::unlink(path.c_str());
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return Errno("bind " + path);
    }
    if (::listen(fd, 8) != 0) {
        return Errno("listen " + path);
    }
    return {};
}

std::optional<Received> ReceiveDatagram(int fd, uint8_t* buffer, size_t capacity) {
    Received received;
    // Sized for exactly one in_pktinfo control message.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    iovec io{buffer, capacity};
    msghdr message{};
    message.msg_name = &received.peer;
    message.msg_namelen = sizeof received.peer;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &message, 0);
    // On this non-blocking socket an empty queue fails with EAGAIN, which is reported like any
    // other error as nullopt.
    if (n < 0) {
        return std::nullopt;
    }
    // When no IP_PKTINFO message arrives, local stays zero.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            received.local = info.ipi_addr;
        }
    }
    received.size = size_t(n);
    // A datagram longer than capacity is cut to capacity bytes; size is then the copied length and
    // truncated says the rest was dropped.
    received.truncated = (message.msg_flags & MSG_TRUNC) != 0;
    return received;
}

bool SendDatagram(int fd, std::span<const uint8_t> bytes, const sockaddr_in& peer, in_addr from) {
    iovec io{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    sockaddr_in to = peer;
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    // With a zero `from` the kernel picks the source address by routing; otherwise ipi_spec_dst
    // fixes the source address of the reply.
    if (from.s_addr != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst = from;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    // A UDP datagram goes out whole or not at all, so only an exact byte count counts as sent.
    return ::sendmsg(fd, &message, 0) == ssize_t(bytes.size());
}

} // namespace vx::sim
