/*
 * Sends PAP Authenticate-Requests with the stored name and password until the peer answers. Poll
 * sends one request each time the retry timer runs out. After SeriesAttempts requests in the first
 * series, it sends an LCP Terminate-Request and starts a second series; running out of that one
 * ends as Failed. Receive turns an Ack into Acked and a Nak into Refused, and Poll does nothing in
 * either state.
 */
#include "engine/link/pap.h"

#include <utility>

#include "engine/link/lcp.h"

namespace vx::link {

namespace {

constexpr uint8_t AuthenticateAck = 2;
constexpr uint8_t AuthenticateNak = 3;

} // namespace

Bytes Pap::RequestFrame(const std::string& user, const std::string& password) {
    if (user.size() >= MaxField || password.size() >= MaxField) {
        return {};
    }
    // Protocol C0 23, code 1, the id, then the length. Its 6 counts code, id, the two length bytes
    // and the two size bytes, so user "ab" with password "xyz" gives 11.
    Bytes frame{0xC0, 0x23, 0x01, RequestId, 0, 0};
    Put16(frame.data() + 4, uint16_t(6 + user.size() + password.size()));
    frame.push_back(uint8_t(user.size()));
    frame.insert(frame.end(), user.begin(), user.end());
    frame.push_back(uint8_t(password.size()));
    frame.insert(frame.end(), password.begin(), password.end());
    return frame;
}

void Pap::Start(std::string user, std::string password) {
    fUser = std::move(user);
    fPassword = std::move(password);
    fState = State::FirstSeries;
    fAttempts = 0;
    fTimer = 0;
}

void Pap::Poll(FrameSink& sink) {
    if ((fState != State::FirstSeries && fState != State::SecondSeries) || fTimer != 0) {
        return;
    }
    if (fAttempts >= SeriesAttempts) {
        if (fState == State::SecondSeries) {
            fState = State::Failed;
            return;
        }
        const Bytes terminate = Lcp::TerminateRequestFrame();
        sink.SendFrame(terminate.data(), terminate.size());
        fState = State::SecondSeries;
        fAttempts = 0;
        fTimer = RetryTicks;
        return;
    }
    ++fAttempts;
    const Bytes frame = RequestFrame(fUser, fPassword);
    // With a name or password that is too long nothing is sent, yet the attempt and the timer
    // still count, so both series run out to Failed.
    if (!frame.empty()) {
        sink.SendFrame(frame.data(), frame.size());
    }
    fTimer = RetryTicks;
}

void Pap::Tick() {
    if (fTimer > 0) {
        --fTimer;
    }
}

void Pap::Receive(const uint8_t* info, size_t n) {
    if (fState != State::FirstSeries && fState != State::SecondSeries) {
        return;
    }
    ControlPacket packet;
    // The reply must carry the request's id and at least the message-size byte, and the message it
    // announces must fit inside the packet.
    if (!ReadControl(info, n, packet) || packet.id != RequestId || packet.length < 5 ||
        size_t(5) + packet.data[0] > packet.length) {
        return;
    }
    if (packet.code == AuthenticateAck) {
        fState = State::Acked;
    } else if (packet.code == AuthenticateNak) {
        fState = State::Refused;
    }
}

int Pap::Result() const {
    switch (fState) {
    case State::Refused:
        return ResultRefused;
    case State::Failed:
        return ResultFailed;
    default:
        return 0;
    }
}

} // namespace vx::link
