#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/link/framing.h"
#include "engine/link/packet.h"

// IP Control Protocol in two steps: a request for 0.0.0.0 that the peer answers with a Nak
// carrying our address, then a request for that address that the peer acknowledges.
namespace vx::link {

class Ipcp {
public:
    enum class State { Idle, FirstRequest, SecondRequest, Opened, Failed };

    static constexpr int MaxAttempts = 5;
    static constexpr int RetryTicks = 45;
    static constexpr uint8_t FirstId = 2;
    static constexpr uint8_t SecondId = 3;
    static constexpr int ResultFailed = -603;

    static Bytes RequestFrame(uint8_t id, uint32_t address);

    void Start();
    void Poll(FrameSink& sink);
    void Tick();
    void Receive(const uint8_t* info, size_t n, FrameSink& sink);

    State CurrentState() const { return fState; }
    int Result() const { return fState == State::Failed ? ResultFailed : 0; }
    uint32_t PeerAddress() const { return fPeer; }
    uint32_t LocalAddress() const { return fLocal; }
    int Timer() const { return fTimer; }

private:
    State fState = State::Idle;
    int fAttempts = 0;
    int fTimer = 0;
    bool fPeerAcked = false;
    bool fSuggested = false;
    uint32_t fPeer = 0;
    uint32_t fLocal = 0;
    uint32_t fSuggestion = 0;
};

} // namespace vx::link
