#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "engine/link/framing.h"
#include "engine/link/packet.h"

// IPv4 with UDP and ICMP echo over the link: the checks of every received packet, datagrams to
// the module's port, echo replies and this side's keep-alive pings.
namespace vx::link {

constexpr uint16_t ModulePort = 7110;
// A UDP payload of this many bytes or more is refused.
constexpr size_t MaxUdpPayload = 1480;

enum IpResult : int {
    IpAccepted = 0,
    NotIp = -700,
    NotIpv4 = -701,
    NotUdpOrIcmp = -702,
    NotForUs = -704,
    WrongSourcePort = -705,
    BadTotalLength = -707,
    BadChecksum = -708,
    BadIcmpChecksum = -709,
    NotOurPing = -710,
    NotEcho = -711,
};

// Ones' complement sum folded and complemented, over n bytes (an odd byte padded with zero)
// on top of `sum`.
uint16_t InternetChecksum(const uint8_t* p, size_t n, uint32_t sum = 0);

class Ip {
public:
    enum class State { Down, Up };
    enum class Kind { Rejected, Datagram, PingAnswered, EchoAnswered };

    struct Received {
        Kind kind = Kind::Rejected;
        int result = NotIp;
        uint32_t source = 0;
        uint16_t identification = 0;
        // Datagram: the UDP payload inside the frame just received.
        const uint8_t* payload = nullptr;
        size_t length = 0;
        // PingAnswered: pings sent since the previous answer.
        int pings = 0;
    };

    static constexpr uint16_t PingIdentifier = 0x2000;
    static constexpr int PingTicks = 22;
    static constexpr int MaxUnanswered = 12;
    static constexpr size_t PingDataBytes = 32;
    // 20 minutes of 220 ms ticks.
    static constexpr uint32_t QuietTicks = 20 * 60000 / 220;

    explicit Ip(uint32_t seed);

    // The link is up with this side's address.
    void Start(uint32_t local);
    void Stop();
    State CurrentState() const { return fState; }
    uint32_t Local() const { return fLocal; }

    // Checks one received frame (its protocol and information field); answers echo requests.
    Received Receive(uint16_t protocol, const uint8_t* info, size_t n, FrameSink& sink);
    // One UDP datagram from port 7110 to port 7110 of `destination`.
    void SendDatagram(uint32_t destination, const uint8_t* payload, size_t n, FrameSink& sink);
    // An echo request to `target`; counts it as unanswered.
    void SendPing(uint32_t target, FrameSink& sink);

    // One loop pass: the ping countdown runs while the link is up.
    void Tick();
    bool PingDue() const { return fCountdown < 0; }
    void RestartCountdown() { fCountdown = PingTicks; }
    int Unanswered() const { return fUnanswered; }
    int Countdown() const { return fCountdown; }
    uint16_t PingSequence() const { return fSequence; }

private:
    uint16_t RandomCounter();
    void SendPacket(uint8_t protocol, uint32_t destination, const uint8_t* body, size_t n,
                    FrameSink& sink);
    Received Check(const uint8_t* p, size_t n, FrameSink& sink);

    State fState = State::Down;
    std::mt19937 fRandom;
    uint32_t fLocal = 0;
    uint16_t fIdentification;
    uint16_t fSequence;
    int fUnanswered = 0;
    int fCountdown = PingTicks;
};

} // namespace vx::link
