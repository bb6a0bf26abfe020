/*
 * Drives IPCP negotiation in two steps. Start resets everything, Poll sends this side's
 * Configure-Request whenever the retry timer is zero, and Tick counts that timer down. Receive
 * answers the peer's request and notes its Nak and Ack. The first step requests fLocal, which is
 * zero after Start. Once the peer's request has been acknowledged and a Nak has suggested an
 * address, the second step requests that address. The peer's Ack to it opens the link with the
 * suggestion as fLocal.
 */
#include "engine/link/ipcp.h"

namespace vx::link {

namespace {

constexpr uint8_t OptionAddress = 3;

} // namespace

Bytes Ipcp::RequestFrame(uint8_t id, uint32_t address) {
    // Protocol 80 21, then code, id and length 10: the 4 header bytes plus one 6-byte address
    // option, whose four zero bytes at offset 8 take the address.
    Bytes frame{0x80, 0x21, ConfigureRequest, id, 0x00, 0x0A, OptionAddress, 0x06, 0, 0, 0, 0};
    Put32(frame.data() + 8, address);
    return frame;
}

void Ipcp::Start() {
    fState = State::FirstRequest;
    fAttempts = 0;
    fTimer = 0;
    fPeerAcked = false;
    fSuggested = false;
    fPeer = 0;
    fLocal = 0;
    fSuggestion = 0;
}

void Ipcp::Poll(FrameSink& sink) {
    if ((fState != State::FirstRequest && fState != State::SecondRequest) || fTimer != 0) {
        return;
    }
    // Each step gets MaxAttempts requests; the next poll after the last one, with the timer at
    // zero, ends the negotiation as Failed.
    if (fAttempts >= MaxAttempts) {
        fState = State::Failed;
        return;
    }
    ++fAttempts;
    const Bytes frame = fState == State::FirstRequest ? RequestFrame(FirstId, fLocal)
                                                      : RequestFrame(SecondId, fSuggestion);
    sink.SendFrame(frame.data(), frame.size());
    fTimer = RetryTicks;
}

void Ipcp::Tick() {
    if (fTimer > 0) {
        --fTimer;
    }
}

void Ipcp::Receive(const uint8_t* info, size_t n, FrameSink& sink) {
    ControlPacket packet;
    if ((fState != State::FirstRequest && fState != State::SecondRequest) ||
        !ReadControl(info, n, packet)) {
        return;
    }
    // The address option must come first and be 6 bytes long; a length of at least 10 guarantees
    // that data[0..5] lie inside the packet.
    const bool addressFirst =
        packet.length >= 10 && packet.data[0] == OptionAddress && packet.data[1] == 6;
    switch (packet.code) {
    case ConfigureRequest:
        // Answered in both steps: a repeated request means our Ack was lost.
        if (addressFirst) {
            fPeer = Get32(packet.data + 2);
            Bytes frame{0x80, 0x21, ConfigureAck, packet.id, 0, 0};
            Put16(frame.data() + 4, uint16_t(packet.length));
            frame.insert(frame.end(), packet.data, packet.data + (packet.length - 4));
            sink.SendFrame(frame.data(), frame.size());
            fPeerAcked = true;
            fTimer = RetryTicks;
        }
        break;
    case ConfigureNak:
        if (fState == State::FirstRequest && packet.id == FirstId && addressFirst) {
            fSuggestion = Get32(packet.data + 2);
            fSuggested = true;
        }
        break;
    case ConfigureAck:
        if (fState == State::SecondRequest && packet.id == SecondId) {
            fLocal = fSuggestion;
            fState = State::Opened;
            return;
        }
        break;
    default:
        break;
    }
    // The second step begins only when both events have happened, in either order; clearing
    // attempts and timer makes the next Poll send the second request at once.
    if (fState == State::FirstRequest && fPeerAcked && fSuggested) {
        fState = State::SecondRequest;
        fAttempts = 0;
        fTimer = 0;
    }
}

} // namespace vx::link
