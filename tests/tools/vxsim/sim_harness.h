#pragma once

#include "tools/vxsim/rs_link.h"
#include "tools/vxsim/udp_link.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vx::test {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Generous upper bound for anything the simulator should answer at once.
constexpr auto kReplyWait = 10s;

// A running vxsim (the real binary next to the test), stopped when the object goes.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool started() const { return started_; }
    const std::string& startOutput() const { return output_; }
    const std::string& ptyPath() const { return ptyPath_; }
    uint16_t udpPort() const { return udpPort_; }
    // SIGTERM and wait: the exit code, -1 if it did not exit normally.
    int Stop();
    std::string Errors() const;

private:
    pid_t pid_ = -1;
    bool started_ = false;
    std::string output_;
    std::string ptyPath_;
    uint16_t udpPort_ = 0;
    std::filesystem::path errFile_;
};

std::filesystem::path SimPath();

// A random loopback address 127.x.y.z (x, y, z from 1 to 254), so parallel runs never meet.
uint32_t RandomLoopback();
std::string AddressString(uint32_t address);

struct Reply {
    Bytes payload;
    bool crcOk = true;
    vx::sim::UdpHeader header; // UDP only
    uint32_t from = 0;         // UDP only: the sender's address
};

// The test's end of a transport to the simulator.
class Link {
public:
    virtual ~Link() = default;
    virtual void Send(const Bytes& payload) = 0;
    // The next reply, or nothing within `wait`.
    virtual std::optional<Reply> Receive(std::chrono::milliseconds wait) = 0;
    std::optional<Reply> Exchange(const Bytes& payload,
                                  std::chrono::milliseconds wait = kReplyWait) {
        Send(payload);
        return Receive(wait);
    }
};

class SerialLink : public Link {
public:
    explicit SerialLink(const std::string& path);
    ~SerialLink() override;
    void Send(const Bytes& payload) override;
    void SendRaw(const Bytes& bytes);
    std::optional<Reply> Receive(std::chrono::milliseconds wait) override;

private:
    int fd_ = -1;
    vx::sim::RsReader reader_;
    std::vector<Reply> pending_;
};

class UdpLink : public Link {
public:
    // Sends to module address `module` at the simulator's port, from a random loopback address.
    UdpLink(uint32_t module, uint16_t port);
    ~UdpLink() override;
    void Send(const Bytes& payload) override;
    void SendRaw(const Bytes& datagram);
    std::optional<Reply> Receive(std::chrono::milliseconds wait) override;
    uint32_t localAddress() const { return local_; }
    uint16_t lastId() const { return id_; }

private:
    int fd_ = -1;
    uint32_t module_;
    uint16_t port_;
    uint32_t local_ = 0;
    uint16_t id_ = 0x0100;
};

// One control command to the simulator's socket; the answer line without its line end.
std::string Control(const std::filesystem::path& socket, const std::string& command);

// The editor's way to the password-bearing payloads: ask the three identity requests over
// `link`, derive the key from the replies, scramble the password with its terminating zero
// and pad with `padding` (0 to 7) zero bytes. Prefix of 3 or 4 bytes; returns the payload
// with L (or L + 1) bytes.
struct AccessMaker {
    bool Prepare(Link& link, const std::string& password);
    Bytes Payload(const Bytes& prefix, unsigned padding) const;
    Bytes scrambled; // P bytes
};

std::string ReadText(const std::filesystem::path& file);

// Waits until `file` holds `text` (the simulator writes transcript lines as they happen).
bool WaitForText(const std::filesystem::path& file, const std::string& text,
                 std::chrono::milliseconds wait = kReplyWait);

} // namespace vx::test
