#pragma once

#include "tools/vxsim/options.h"
#include "tools/vxsim/rs_link.h"
#include "tools/vxsim/sim_context.h"
#include "tools/vxsim/udp_link.h"

#include <netinet/in.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vx::sim {

// The serving loop: one thread, poll() over the pseudo-terminal, the UDP socket, the control
// socket and its clients and a signal descriptor; replies wait in a schedule for their time.
class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Prepares everything and prints where it serves; empty text on success, else the error.
    std::string Start();
    // Serves until a stop signal or "quit"; the exit code.
    int Run();

private:
    using Clock = std::chrono::steady_clock;
    enum class Link { Rs, Udp };

    struct Outgoing {
        Clock::time_point due;
        uint64_t order = 0;
        Link link = Link::Rs;
        uint32_t module = 0;
        std::vector<uint8_t> payload;
        UdpHeader header;
        sockaddr_in peer{};
        in_addr local{};
        bool corruptCrc = false;
        std::string note;
    };
    struct Client {
        int fd = -1;
        std::string input;
    };

    std::string LoadModules();
    std::string OpenPty();
    std::string OpenUdp();
    std::string OpenControl();

    void ReadPty();
    void ReadUdp();
    void AcceptControl();
    bool ReadClient(Client& client);
    void Answer(SimModule& module, Link link, std::span<const uint8_t> request,
                const UdpHeader* header, const sockaddr_in* peer, const in_addr* local,
                bool linkStartFrame);
    void Dispatch(Clock::time_point now);
    void Send(Outgoing& out, const std::string& extraNote);
    void SendUdp(const Outgoing& out);
    void WriteSerial(Clock::time_point now);
    int PollTimeout(Clock::time_point now) const;

    Options options_;
    SimContext context_;
    int ptyMaster_ = -1;
    int ptySlave_ = -1;
    std::string ptyPath_;
    bool linkMade_ = false;
    int udp_ = -1;
    int control_ = -1;
    bool controlMade_ = false;
    int signals_ = -1;
    std::vector<Client> clients_;
    RsReader rsReader_;
    std::vector<Outgoing> schedule_;
    uint64_t order_ = 0;
    std::optional<Outgoing> held_;
    Clock::time_point heldUntil_;
    std::deque<std::pair<Clock::time_point, uint8_t>> serialOut_;
    Clock::time_point serialFree_;
};

} // namespace vx::sim
