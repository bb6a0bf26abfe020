#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/link/framing.h"
#include "engine/link/packet.h"

// Password Authentication Protocol, the authenticating side: two series of 15
// Authenticate-Requests, an LCP Terminate-Request between them.
namespace vx::link {

class Pap {
public:
    enum class State { Idle, FirstSeries, SecondSeries, Acked, Refused, Failed };

    static constexpr int SeriesAttempts = 15;
    static constexpr int RetryTicks = 9;
    static constexpr uint8_t RequestId = 1;
    // A name or password of this many bytes or more does not fit the request.
    static constexpr size_t MaxField = 127;
    static constexpr int ResultRefused = -605;
    static constexpr int ResultFailed = -603;

    // Authenticate-Request frame; empty when user or password is too long.
    static Bytes RequestFrame(const std::string& user, const std::string& password);

    void Start(std::string user, std::string password);
    // Sends the next attempt when the retry timer has run out.
    void Poll(FrameSink& sink);
    void Tick();
    void Receive(const uint8_t* info, size_t n);

    State CurrentState() const { return fState; }
    int Result() const;
    int Timer() const { return fTimer; }

private:
    State fState = State::Idle;
    int fAttempts = 0;
    int fTimer = 0;
    std::string fUser;
    std::string fPassword;
};

} // namespace vx::link
