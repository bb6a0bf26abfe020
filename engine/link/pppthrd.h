#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "common/framing/rtu.h"
#include "common/platform/worker_thread.h"
#include "engine/link/framing.h"
#include "engine/link/ip.h"
#include "engine/link/ipcp.h"
#include "engine/link/lcp.h"
#include "engine/link/link_texts.h"
#include "engine/link/pap.h"

namespace vx {

class ChannelHost;

// The link thread of a channel: carries the exchange table's requests to the modules as UDP
// datagrams, through the window's UDP socket (socket mode) or over its own point-to-point
// link on the modem's line (modem mode). The protocols are state machines it drives.
class TPppThrd : public WorkerThread, private link::FrameSink {
public:
    // One tick of the link's timers.
    static constexpr int TickMs = 220;

    // `tickMs` is the length of a tick; tests shorten it to run the long timers quickly.
    explicit TPppThrd(ChannelHost& host, int tickMs = TickMs);
    ~TPppThrd() override;

protected:
    void Execute() override;

private:
    enum class Phase { Lcp, Pap, Ipcp, Up, Done };

    void SendFrame(const uint8_t* frame, size_t n) override;

    bool SocketMode() const;
    bool GprsOn() const;
    bool PppUp() const;
    uint16_t Rq() const;
    void SetRqBits(uint16_t bits);
    void ClearRqBits(uint16_t bits);
    void SetRq(uint16_t value);

    // Waits for input (up to one tick) and advances the timers by the time really passed.
    void Tick();
    // One byte of serial input (raw buffer refilled from "Gi"); false when none is waiting.
    bool FetchByte(uint8_t& b);
    // Decodes input until a frame is complete: its length, 0 when more input is needed, or
    // -601 for an overlong frame.
    int ReceiveFrame();

    void Status0(const std::string& text);
    void Status1(const std::string& text);
    void Status1(link::Text text, int value);
    // Log-out and modem re-initialisation after a failed negotiation.
    void RequestLogOut();

    int LogIn();
    Phase LoginStep(Phase phase, int& result);
    void GoUp();
    int LogOut();
    void CollectNoCarrier();

    void DataPass();
    void ModemReceive();
    void SocketReceive();
    // A datagram of the module protocol from `sender`.
    void Deliver(const uint8_t* datagram, size_t n, uint32_t sender, bool modem);
    // Sends the due acknowledgement or the table's next request; true when one went out.
    bool SendNext();
    void KeepAlive();

    ChannelHost& fHost;
    const int fTickMs;
    TOrv_RTU fRtu;
    link::LinkTexts fTexts;
    link::Decoder fDecoder;
    link::Lcp fLcp;
    link::Pap fPap;
    link::Ipcp fIpcp;
    link::Ip fIp;

    std::array<uint8_t, 4097> fInput{};
    size_t fInPos = 0;
    size_t fInFill = 0;
    std::array<uint8_t, 1537> fWork{};

    std::string fUser;
    std::string fPassword;
    uint32_t fPingTarget = 0;
    std::string fServerText;
    bool fCleanUp = false;
    bool fNegotiating = false;
    // Socket mode: passes still to wait for "EvUDP" after a send.
    int fSendWait = 0;
    bool fAckDue = false;
    _qhdr_UDP fAck{};
    std::chrono::steady_clock::time_point fLastTick;
    int64_t fTickRest = 0;
};

} // namespace vx
