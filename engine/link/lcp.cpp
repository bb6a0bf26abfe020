/*
 * Runs this side's LCP negotiation. Poll sends the Configure-Request built from fAccm whenever the
 * retry timer is zero, and Tick counts that timer down. Receive acknowledges the peer's request,
 * records the Ack to ours and takes a new ACCM from a Nak. The state becomes Opened once both
 * requests have been acknowledged. A Terminate-Request from the peer ends it as PeerTerminated.
 * The static frame builders also serve log-out outside a negotiation.
 */
#include "engine/link/lcp.h"

#include <iterator>

namespace vx::link {

namespace {

constexpr uint8_t OptionAccm = 2;
constexpr uint8_t OptionAuthentication = 3;

void Send(const Bytes& frame, FrameSink& sink) {
    sink.SendFrame(frame.data(), frame.size());
}

Bytes Header(uint8_t code, uint8_t id, uint16_t length) {
    // Address FF, control 03 and protocol C0 21, then code, id and a length that counts from the
    // code byte on, so the 4 leading bytes are not in it.
    Bytes frame{0xFF, 0x03, 0xC0, 0x21, code, id, 0, 0};
    Put16(frame.data() + 6, length);
    return frame;
}

} // namespace

Bytes Lcp::ConfigureRequestFrame(uint32_t accm) {
    // Length 18 is the 4-byte header plus the options: MRU 4, ACCM 6, PFC 2 and ACFC 2 bytes.
    Bytes frame = Header(ConfigureRequest, 0, 18);
    const uint8_t options[] = {0x01, 0x04, 0x05, 0xDC, 0x02, 0x06, 0,
                               0,    0,    0,    0x07, 0x02, 0x08, 0x02};
    frame.insert(frame.end(), std::begin(options), std::end(options));
    // Offset 14 is 4 address and protocol bytes, 4 header bytes, 4 MRU bytes and the ACCM option's
    // type and length bytes.
    Put32(frame.data() + 14, accm);
    return frame;
}

Bytes Lcp::TerminateRequestFrame() {
    Bytes frame = Header(TerminateRequest, TerminateId, 6);
    frame.push_back(0x22);
    frame.push_back(0x33);
    return frame;
}

Bytes Lcp::TerminateAckFrame(uint8_t id) {
    return Header(TerminateAck, id, 4);
}

bool Lcp::AnswerTerminate(const uint8_t* info, size_t n, FrameSink& sink) {
    ControlPacket packet;
    if (!ReadControl(info, n, packet) || packet.code != TerminateRequest) {
        return false;
    }
    Send(TerminateAckFrame(packet.id), sink);
    return true;
}

void Lcp::Start() {
    fState = State::Negotiating;
    fAttempts = 0;
    fTimer = 0;
    fPeerAcked = false;
    fOursAcked = false;
    fAccm = DefaultAccm;
    fMap = EscapeMap();
}

bool Lcp::Poll(FrameSink& sink) {
    if (fState != State::Negotiating || fTimer != 0) {
        return false;
    }
    // After MaxAttempts requests without an outcome, the next expiry of the timer fails the
    // negotiation.
    if (fAttempts >= MaxAttempts) {
        fState = State::Failed;
        return false;
    }
    ++fAttempts;
    Send(ConfigureRequestFrame(fAccm), sink);
    fTimer = RetryTicks;
    return true;
}

void Lcp::Tick() {
    if (fTimer > 0) {
        --fTimer;
    }
}

int Lcp::Result() const {
    switch (fState) {
    case State::Failed:
        return ResultFailed;
    case State::PeerTerminated:
        return ResultPeerTerminated;
    default:
        return 0;
    }
}

void Lcp::AnswerRequest(const ControlPacket& packet, FrameSink& sink) {
    // Only PAP is spoken here: any other authentication protocol is answered with a Nak that
    // suggests PAP, so the peer moves to it.
    const uint8_t* auth = FindOption(packet, OptionAuthentication, 5);
    if (auth == nullptr) {
        auth = FindOption(packet, OptionAuthentication, 4);
    }
    // A 4-byte option is accepted only when it names protocol C0 23; a 5-byte option always fails
    // the check because its length byte is 5.
    if (auth != nullptr && !(auth[1] == 4 && auth[2] == 0xC0 && auth[3] == 0x23)) {
        Bytes frame = Header(ConfigureNak, packet.id, 8);
        const uint8_t pap[] = {OptionAuthentication, 0x04, 0xC0, 0x23};
        frame.insert(frame.end(), std::begin(pap), std::end(pap));
        Send(frame, sink);
        return;
    }
    // The Ack repeats the peer's request with only the code changed, so its length and options
    // stay the same.
    Bytes frame = Header(ConfigureAck, packet.id, uint16_t(packet.length));
    frame.insert(frame.end(), packet.data, packet.data + (packet.length - 4));
    Send(frame, sink);
    fPeerAcked = true;
}

void Lcp::Receive(const uint8_t* info, size_t n, FrameSink& sink) {
    ControlPacket packet;
    if (fState != State::Negotiating || !ReadControl(info, n, packet)) {
        return;
    }
    switch (packet.code) {
    case ConfigureRequest:
        // Only a request whose length field covers the whole information field is answered; one
        // with bytes after its length is ignored.
        if (packet.length == n) {
            AnswerRequest(packet, sink);
        }
        break;
    case ConfigureAck:
        // The ACCM acknowledged for our request goes into the escape map that SendFrame uses.
        if (const uint8_t* accm = FindOption(packet, OptionAccm, 6)) {
            fMap.SetAccm(Get32(accm + 2));
        }
        // Our requests always carry id 0, so only an Ack with that id counts for them.
        if (packet.id == 0) {
            fOursAcked = true;
        }
        break;
    case ConfigureNak:
        if (const uint8_t* accm = FindOption(packet, OptionAccm, 6)) {
            // The ACCM the peer asks for goes into our next request, and clearing attempts and
            // timer sends that request on the next Poll.
            fAccm = Get32(accm + 2);
        }
        fAttempts = 0;
        fTimer = 0;
        break;
    case TerminateRequest:
        Send(TerminateAckFrame(packet.id), sink);
        fState = State::PeerTerminated;
        return;
    default:
        break;
    }
    if (fPeerAcked && fOursAcked) {
        fState = State::Opened;
    }
}

} // namespace vx::link
