/*
 * Plays a module on a UDP socket. The constructor binds the socket and starts a worker thread.
 * That thread polls in 50 ms slices until the destructor sets fStop, and decodes each arriving
 * frame. Header-only frames are tallied as acknowledgements; every other frame is tallied per id
 * and, when fAnswer is set, answered with a 25-byte payload. The tallies sit behind fLock (fTotal
 * is atomic), so a test can read them while the thread runs.
 */
#include "module_stand_in.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "common/framing/rtu.h"
#include "link_host.h"

namespace vx::test {

ModuleStandIn::ModuleStandIn(const std::string& address, uint16_t port, bool answer)
    : fAnswer(answer) {
    fSocket = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(Address(address));
    bind(fSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    // The bound port is read back, so with a port of 0 fPort holds the one the kernel chose.
    getsockname(fSocket, reinterpret_cast<sockaddr*>(&a), &size);
    fPort = ntohs(a.sin_port);
    // The thread is started last, so every field Run reads is already set.
    fThread = std::thread([this] { Run(); });
}

ModuleStandIn::~ModuleStandIn() {
    // Run sees fStop within one 50 ms poll slice. The socket is closed only after the join, so the
    // thread never uses a closed descriptor.
    fStop = true;
    fThread.join();
    close(fSocket);
}

int ModuleStandIn::Acknowledgements(uint16_t id) {
    std::lock_guard lock(fLock);
    // Checking count first keeps operator[] from inserting a zero entry for an id that never came.
    return fAcks.count(id) != 0 ? fAcks[id] : 0;
}

// Returns the most times any single id arrived, or 0 before any request; an id sent three times
// gives 3.
int ModuleStandIn::MaxRepeats() {
    std::lock_guard lock(fLock);
    int most = 0;
    for (const auto& [id, count] : fCounts) {
        most = std::max(most, count);
    }
    return most;
}

void ModuleStandIn::Run() {
    TOrv_RTU rtu;
    std::vector<uint8_t> in(2048), payload(1536), out(2048);
    while (!fStop) {
        pollfd p{fSocket, POLLIN, 0};
        // The short timeout is what lets the loop notice fStop even when no datagram comes.
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            recvfrom(fSocket, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
        _qhdr_UDP h{};
        // Frames that fail to decode are dropped without being counted.
        if (n <= 0 ||
            rtu.ReadQuillUDP(payload.data(), in.data(), &h, size_t(n), payload.size()) < 0) {
            continue;
        }
        uint16_t id = 0, kind = 0, length = 0;
        rtu.InvertW(reinterpret_cast<uint8_t*>(&h.Id), &id, false);
        rtu.InvertW(reinterpret_cast<uint8_t*>(&h.Kind), &kind, false);
        rtu.InvertW(reinterpret_cast<uint8_t*>(&h.Length), &length, false);
        // An acknowledgement is only tallied: it is neither counted as a request nor answered.
        if (kind == 0 && length == 0) {
            std::lock_guard lock(fLock);
            ++fAcks[id];
            continue;
        }
        // exchange(false) makes the own datagram go out once, ahead of the first answer after
        // SendOwnDatagramFirst. Its Kind stays 0 from value-initialisation.
        if (fOwnDue.exchange(false)) {
            _qhdr_UDP own{};
            own.DstAddr = h.SrcAddr;
            own.SrcAddr = h.DstAddr;
            uint16_t ownId = 0x4242, ownLength = 2;
            rtu.InvertW(reinterpret_cast<uint8_t*>(&own.Id), &ownId, true);
            rtu.InvertW(reinterpret_cast<uint8_t*>(&own.Length), &ownLength, true);
            const uint8_t alarm[2] = {0x55, 0xAA};
            const uint16_t m = rtu.MakeQuillUDP(out.data(), alarm, &own);
            sendto(fSocket, out.data(), m, 0, reinterpret_cast<sockaddr*>(&from), size);
        }
        {
            std::lock_guard lock(fLock);
            ++fCounts[id];
        }
        // Requests are counted even when the module keeps silent.
        ++fTotal;
        if (!fAnswer) {
            continue;
        }
        _qhdr_UDP r{};
        r.DstAddr = h.SrcAddr;
        r.SrcAddr = h.DstAddr;
        // The id is copied as it lies in the header, so it needs no conversion.
        r.Id = h.Id;
        kind = 1;
        length = 25;
        rtu.InvertW(reinterpret_cast<uint8_t*>(&r.Kind), &kind, true);
        rtu.InvertW(reinterpret_cast<uint8_t*>(&r.Length), &length, true);
        // The reply bytes follow the id: id 0x0102 gives 02 03 04 and so on, truncated to 8 bits.
        for (uint16_t i = 0; i < length; ++i) {
            payload[i] = uint8_t(id + i);
        }
        const uint16_t m = rtu.MakeQuillUDP(out.data(), payload.data(), &r);
        sendto(fSocket, out.data(), m, 0, reinterpret_cast<sockaddr*>(&from), size);
    }
}

} // namespace vx::test
