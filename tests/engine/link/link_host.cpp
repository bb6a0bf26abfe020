/*
 * Stands in for a channel host in tests, built on real queues, a real exchange table and real
 * threads. The constructor zeroes the shared exchange record and starts a thread that copies
 * display-queue items into a locked list, which Records and Shown read. BindSocket opens a UDP
 * socket on port 7110 with a reader thread that puts each datagram into the IP queue; SendDatagram
 * sends outgoing ones. AttachLine spawns a program over two pipes: one thread pumps Tx into its
 * input and another feeds its output into Gi. DetachLine stops and reaps the program, and the
 * destructor sets fStop before tearing down the line, the socket and the drain thread, in that
 * order.
 */
#include "link_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>

extern char** environ;

namespace vx::test {

uint32_t Address(const std::string& dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted.c_str(), &a);
    return ntohl(a.s_addr);
}

std::string RandomLoopback() {
    std::random_device random;
    // The octets are drawn independently: the second from 1 to 250, the third from 0 to 249 and
    // the last from 2 to 251, so the result stays in 127/8 and never ends in .0 or .1.
    return "127." + std::to_string(1 + random() % 250) + "." + std::to_string(random() % 250) +
           "." + std::to_string(2 + random() % 250);
}

LinkHost::LinkHost() : fRecord(std::make_unique<_F_TxRx_mapping>()) {
    // A line whose far end has gone reports a write error, as a serial port would.
    signal(SIGPIPE, SIG_IGN);
    // Every flag in the record, such as Rq, PppUp or SocketUDP, starts at zero before any thread
    // reads it.
    std::memset(fRecord.get(), 0, sizeof(_F_TxRx_mapping));
    fDrain = std::thread([this] { DrainDisplay(); });
}

LinkHost::~LinkHost() {
    // Setting stop first lets DrainDisplay and ReadSocket leave their loops before they are
    // joined.
    fStop.Set();
    DetachLine();
    if (fSocket >= 0) {
        // Shutting the socket down makes a blocked recvfrom return, so the reader can be joined;
        // the descriptor is closed only after the join, so the thread never reads a closed
        // descriptor.
        shutdown(fSocket, SHUT_RDWR);
    }
    if (fSocketReader.joinable()) {
        fSocketReader.join();
    }
    if (fSocket >= 0) {
        close(fSocket);
    }
    fDrain.join();
}

void LinkHost::DrainDisplay() {
    // One spare byte over the 1600 that each Read may return, which matches the Dsp queue's item
    // size.
    std::vector<uint8_t> buffer(1601);
    while (!fStop.IsSet()) {
        // Wakes on new data or on stop, and at least every 100 ms to check stop again.
        WaitAny({fDsp.DataEvent, fStop}, 100);
        uint8_t type = 0;
        uint16_t n = 0;
        // Read returns 0 once the queue is empty, which ends this pass.
        while ((n = fDsp.Read(buffer.data(), 1600, &type)) > 0) {
            std::lock_guard lock(fLock);
            fRecords.push_back({type, std::string(reinterpret_cast<char*>(buffer.data()), n)});
        }
    }
}

std::vector<LinkHost::Record> LinkHost::Records() {
    std::lock_guard lock(fLock);
    // Returns a copy, so the caller can iterate while the drain thread keeps appending.
    return fRecords;
}

bool LinkHost::Shown(uint8_t type, const std::string& text) {
    std::lock_guard lock(fLock);
    for (const Record& r : fRecords) {
        // Substring match, so `text` may be any part of a longer display line.
        if (r.type == type && r.bytes.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool LinkHost::BindSocket(const std::string& address) {
    fSocket = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(7110);
    a.sin_addr.s_addr = htonl(Address(address));
    if (bind(fSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        return false;
    }
    fSocketReader = std::thread([this] { ReadSocket(); });
    return true;
}

void LinkHost::ReadSocket() {
    uint8_t buffer[4096];
    for (;;) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            recvfrom(fSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        // A recvfrom error or a zero-length result, which the destructor's shutdown produces, ends
        // the reader, as does a set stop event.
        if (n <= 0 || fStop.IsSet()) {
            return;
        }
        // Marks receive activity, then queues the payload with the sender's address and port in
        // host order.
        fRecord->RxMark = 1;
        fIP.Write(buffer, uint16_t(n), 0, 0, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
    }
}

bool LinkHost::SendDatagram(const uint8_t* data, size_t length, const std::string& host,
                            uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(Address(host));
    const bool ok = sendto(fSocket, data, length, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
                    ssize_t(length);
    // The mark and the event are set even when sendto fails, so anything waiting on UdpSentEvent
    // wakes either way.
    fRecord->TxMark = 1;
    fUdpSent.Set();
    return ok;
}

bool LinkHost::AttachLine(const std::string& program, const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the descriptors that dup2 places on
    // 0 and 1 do not carry the flag, so they survive the spawn.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so `program` must be a path.
    const int rc = posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so the child's exit gives EOF on fLineOut and closing
    // fLineIn gives the child EOF.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        fPid = -1;
        return false;
    }
    fLineIn = in[1];
    fLineOut = out[0];
    fPump = std::thread([this] { PumpTx(); });
    fLineReader = std::thread([this] { ReadLine(); });
    return true;
}

void LinkHost::PumpTx() {
    std::vector<uint8_t> buffer(4097);
    while (!fLineStop.IsSet()) {
        WaitAny({fTx.DataEvent, fLineStop}, 100);
        uint16_t n = 0;
        while ((n = fTx.Read(buffer.data(), 4096)) > 0) {
            // A short or failed write, such as EPIPE once the child is gone (SIGPIPE is ignored),
            // ends the pump.
            if (write(fLineIn, buffer.data(), n) != n) {
                return;
            }
            fLineBytes += n;
        }
    }
}

void LinkHost::ReadLine() {
    uint8_t buffer[1024];
    ssize_t n = 0;
    while ((n = read(fLineOut, buffer, sizeof buffer)) > 0) {
        fLineBytes += uint64_t(n);
        // While Gi is full, the chunk is retried every 1 ms; once the line stop is set, the chunk
        // is dropped.
        while (fGi.Write(buffer, uint16_t(n)) == 0 && !fLineStop.IsSet()) {
            usleep(1000);
        }
    }
}

int LinkHost::DetachLine() {
    if (fPid < 0) {
        return -1;
    }
    // Order matters: the pump stops, the child's input is closed so it sees EOF, and the child is
    // reaped; only then is the reader joined, since it ends when the child's output closes.
    fLineStop.Set();
    if (fPump.joinable()) {
        fPump.join();
    }
    close(fLineIn);
    int status = 0;
    waitpid(fPid, &status, 0);
    fPid = -1;
    if (fLineReader.joinable()) {
        fLineReader.join();
    }
    close(fLineOut);
    // The program's exit code, or -1 when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vx::test
