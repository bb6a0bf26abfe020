#pragma once

#include "tools/vxsim/options.h"
#include "tools/vxsim/reply_queue.h"
#include "tools/vxsim/rs_link.h"
#include "tools/vxsim/serial_pacer.h"
#include "tools/vxsim/sim_context.h"

#include <chrono>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace vx::sim {

// The serving loop: one thread, poll() over the pseudo-terminal, the UDP socket, the control
// socket and its clients and a signal descriptor; replies wait in a queue for their time.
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

    struct Client {
        int fd = -1;
        std::string input;
    };

    std::string LoadModules();
    std::string OpenSerialSide();
    void ReadPty();
    void CheckLine(bool hungUp);
    void ReadUdp();
    void AcceptControl();
    bool ReadClient(Client& client);
    // The module's answer to one request, through the fault switches into the reply queue.
    // `request` is null for the serial line.
    void Answer(SimModule& module, std::span<const uint8_t> payload, const Outgoing* request,
                bool linkStartFrame);
    void Send(const Outgoing& out);
    void WriteSerial();
    bool SentLately(std::span<const uint8_t> datagram) const;
    int PollTimeout(Clock::time_point now) const;

    Options options_;
    SimContext context_;
    int ptyMaster_ = -1;
    // A client has the serial line open; while none has, replies are lost as on a loose cable.
    bool lineOpen_ = false;
    bool linkMade_ = false;
    int udp_ = -1;
    int control_ = -1;
    bool controlMade_ = false;
    int signals_ = -1;
    std::vector<Client> clients_;
    RsReader rsReader_;
    ReplyQueue replies_;
    SerialPacer serial_;
    bool serialBlocked_ = false;
    // Datagrams sent lately: one that comes back (another socket on the same port handed it
    // over) is not taken for a request, so two sockets can never answer each other forever.
    std::deque<std::pair<Clock::time_point, std::vector<uint8_t>>> recentlySent_;
};

} // namespace vx::sim
