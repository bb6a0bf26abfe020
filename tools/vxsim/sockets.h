#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vx::sim {

std::string Errno(const std::string& what);

// A raw pseudo-terminal with a non-blocking master. The slave is not kept open here, so the
// master reports a hang-up whenever no client has the line open. Empty text on success.
std::string OpenPty(int& master, std::string& slavePath);

// True while some client has the slave side open.
bool PtyClientPresent(int master);

// A non-blocking UDP socket with SO_REUSEADDR and IP_PKTINFO; `port` 0 picks a free one and
// receives it.
std::string OpenUdpSocket(uint32_t address, uint16_t& port, int& fd);

// A listening Unix stream socket; only a socket left behind at `path` is replaced.
std::string OpenUnixListener(const std::string& path, int& fd);

struct Received {
    size_t size = 0;
    bool truncated = false;
    sockaddr_in peer{};
    in_addr local{}; // the address the datagram was sent to
};

std::optional<Received> ReceiveDatagram(int fd, uint8_t* buffer, size_t capacity);

// Sends from the address `from` (when not 0) so that a reply leaves from the address its
// request came to, even on a socket bound to every address.
bool SendDatagram(int fd, std::span<const uint8_t> bytes, const sockaddr_in& peer, in_addr from);

} // namespace vx::sim
