#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/link/framing.h"
#include "engine/link/packet.h"

// Link Control Protocol of this side: its own Configure-Request (MRU 1500, ACCM, PFC, ACFC),
// the answer to the peer's request and the terminate packets.
namespace vx::link {

class Lcp {
public:
    enum class State { Closed, Negotiating, Opened, Failed, PeerTerminated };

    static constexpr int MaxAttempts = 5;
    static constexpr int RetryTicks = 45;
    static constexpr uint32_t DefaultAccm = 0x00002400;
    static constexpr uint8_t TerminateId = 0xAA;
    static constexpr int ResultFailed = -603;
    static constexpr int ResultPeerTerminated = -1;

    // This side's Configure-Request (22 bytes) with the given ACCM.
    static Bytes ConfigureRequestFrame(uint32_t accm);
    // This side's Terminate-Request (10 bytes).
    static Bytes TerminateRequestFrame();
    static Bytes TerminateAckFrame(uint8_t id);
    // Answers a peer's Terminate-Request with a Terminate-Ack; false for any other packet.
    static bool AnswerTerminate(const uint8_t* info, size_t n, FrameSink& sink);

    // A new negotiation: attempts, notes and the escape map start afresh.
    void Start();
    // Sends the Configure-Request when the retry timer has run out; true when one was sent.
    bool Poll(FrameSink& sink);
    void Tick();
    // One LCP packet (the information field of the frame).
    void Receive(const uint8_t* info, size_t n, FrameSink& sink);

    State CurrentState() const { return fState; }
    // -603 when Failed, -1 when PeerTerminated, else 0.
    int Result() const;
    const EscapeMap& Map() const { return fMap; }
    uint32_t AccmTemplate() const { return fAccm; }
    int Timer() const { return fTimer; }

private:
    void AnswerRequest(const ControlPacket& packet, FrameSink& sink);

    State fState = State::Closed;
    int fAttempts = 0;
    int fTimer = 0;
    bool fPeerAcked = false;
    bool fOursAcked = false;
    uint32_t fAccm = DefaultAccm;
    EscapeMap fMap;
};

} // namespace vx::link
