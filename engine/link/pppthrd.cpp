/*
 * Runs the link thread. In modem mode it logs in over PPP (LCP, PAP, IPCP), carries UDP datagrams
 * over IP inside escaped frames, pings to keep the link alive and logs out. In socket mode it
 * trades the same datagrams through the host's IP queue and SendDatagram. Execute loops until
 * termination; each pass may log in or out, then runs DataPass and Tick, which waits for input and
 * advances the protocol timers by elapsed ticks. Incoming datagrams reach the host's exchange
 * through Deliver, and SendNext takes outgoing ones from it. State shared with other threads lives
 * in the host's channel record, including the request bits in Rq.
 */
#include "engine/link/pppthrd.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <random>

#include "engine/channel/channel_host.h"

namespace vx {

namespace {

using link::Text;

// LogOut sends up to this many Terminate-Requests, one every LogOutTicks ticks.
constexpr int MaxLogOutAttempts = 5;
constexpr int LogOutTicks = 45;
// After a socket send, this many DataPass passes may go by without the host's sent event before
// the next datagram is allowed.
constexpr int SendWaitPasses = 10;
constexpr size_t MaxDatagram = 1500;
constexpr int MaxParsed = 1499;

// The channel record is shared with other threads and processes: every field goes through
// an atomic access.
template <typename T> T Load(T& field) {
    return std::atomic_ref<T>(field).load();
}
template <typename T> void Store(T& field, T value) {
    std::atomic_ref<T>(field).store(value);
}

// Most significant byte first: 0xC0A80001 prints as 192.168.0.1.
std::string Dotted(uint32_t a) {
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                  a & 0xFF);
    return text;
}

std::string Hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

uint32_t Seed() {
    return std::random_device{}();
}

} // namespace

// The seed feeds the random generator that fIp uses for its counters.
TPppThrd::TPppThrd(ChannelHost& host, int tickMs) : fHost(host), fTickMs(tickMs), fIp(Seed()) {}

TPppThrd::~TPppThrd() {
    Stop();
}

bool TPppThrd::SocketMode() const {
    return Load(fHost.TrMapp().SocketUDP) != 0;
}
bool TPppThrd::GprsOn() const {
    return Load(fHost.TrMapp().GprsOn) != 0;
}
bool TPppThrd::PppUp() const {
    return Load(fHost.TrMapp().PppUp) != 0;
}

uint16_t TPppThrd::Rq() const {
    return std::atomic_ref<uint16_t>(fHost.TrMapp().Rq).load();
}
// Bits are set and cleared with atomic or and and, so bits written by other threads at the same
// time are kept.
void TPppThrd::SetRqBits(uint16_t bits) {
    std::atomic_ref<uint16_t>(fHost.TrMapp().Rq) |= bits;
}
void TPppThrd::ClearRqBits(uint16_t bits) {
    std::atomic_ref<uint16_t>(fHost.TrMapp().Rq) &= uint16_t(~bits);
}
void TPppThrd::SetRq(uint16_t value) {
    std::atomic_ref<uint16_t>(fHost.TrMapp().Rq) = value;
}

// Frames from LCP, PAP, IPCP, IP and LogOut pass through here. The FCS is added, a copy is shown
// on the monitor, and the frame is escaped with the map negotiated by LCP before it is written to
// the transmit queue.
void TPppThrd::SendFrame(const uint8_t* frame, size_t n) {
    const link::Bytes withFcs = link::WithFcs(frame, n);
    link::Bytes shown = withFcs;
    // The password never reaches the monitor: its bytes show as '*'.
    link::FrameView view;
    // In a PAP Authenticate-Request (code 1) the info field holds code, id, two length bytes, the
    // user size at offset 4, the user, then the password size and the password.
    if (!fPassword.empty() && link::SplitFrame(frame, n, view) &&
        view.protocol == link::ProtocolPap && view.length >= 5 && view.info[0] == 1) {
        // Example: with a 3-byte user, userEnd is 8, the password size is at info[8] and the
        // password starts at info[9].
        const size_t userEnd = 5 + size_t(view.info[4]);
        if (userEnd < view.length) {
            // at is the password's offset in the whole frame; count is clamped to the frame's end
            // so the fill stays inside the copy.
            const size_t at = size_t(view.info - frame) + userEnd + 1;
            const size_t count = std::min<size_t>(view.info[userEnd], n - at);
            std::fill_n(shown.begin() + long(at), count, uint8_t('*'));
        }
    }
    fHost.Display(DSP_TX, shown.data(), shown.size());
    const link::Bytes wire = link::Escape(withFcs.data(), withFcs.size(), fLcp.Map());
    fHost.Tx().Write(wire.data(), uint16_t(wire.size()));
}

// Waits up to one tick when nothing is pending, then advances the protocol timers by the whole
// ticks that have passed.
void TPppThrd::Tick() {
    const bool socket = SocketMode();
    TOrv_Queue& queue = socket ? fHost.IP() : fHost.Gi();
    // In modem mode, bytes still unread in fInput count as pending, so the thread does not wait
    // before parsing them.
    const bool pending = socket ? queue.Count() > 0 : (fInPos < fInFill || queue.Count() > 0);
    if (!pending) {
        if (socket) {
            if (WaitAny({queue.DataEvent, fHost.UdpSentEvent(), TerminateEvent()}, fTickMs) == 1) {
                fSendWait = 0;
            }
        } else if (PppUp() || fNegotiating) {
            WaitAny({queue.DataEvent, TerminateEvent()}, fTickMs);
        } else {
            // With neither a link nor a negotiation, only termination is watched.
            TerminateEvent().Wait(fTickMs);
        }
    }
    // The timers follow the clock, not the number of passes: a pass that finds data is short.
    const auto now = std::chrono::steady_clock::now();
    fTickRest += std::chrono::duration_cast<std::chrono::milliseconds>(now - fLastTick).count();
    fLastTick = now;
    // Example: with 220 ms ticks, 500 ms gathered run two ticks and keep 60 ms for the next pass.
    while (fTickRest >= fTickMs) {
        fTickRest -= fTickMs;
        // The ping countdown runs only while the call and the link are both up; otherwise it is
        // held at its start value.
        if (GprsOn() && PppUp()) {
            fIp.Tick();
        } else {
            fIp.RestartCountdown();
        }
        fLcp.Tick();
        fPap.Tick();
        fIpcp.Tick();
    }
}

// Refills fInput from the Gi queue once it has been read out; returns false only when the queue
// gives nothing.
bool TPppThrd::FetchByte(uint8_t& b) {
    if (fInPos >= fInFill) {
        fInPos = 0;
        fInFill = fHost.Gi().Read(fInput.data(), uint16_t(fInput.size() - 1));
        if (fInFill == 0) {
            return false;
        }
    }
    b = fInput[fInPos++];
    return true;
}

// Feeds bytes to the decoder until a whole frame is found (its length is returned), the frame is
// too long (FrameTooLong) or the input runs out (0). A frame with a bad FCS is shown and marked,
// then skipped.
int TPppThrd::ReceiveFrame() {
    uint8_t b = 0;
    while (FetchByte(b)) {
        switch (fDecoder.Feed(b)) {
        case link::Decoder::Event::None:
            break;
        case link::Decoder::Event::Frame:
            fHost.Display(DSP_RX, fDecoder.Data(), fDecoder.Collected());
            Store(fHost.TrMapp().RxMark, uint8_t(1));
            return int(fDecoder.FrameLength());
        case link::Decoder::Event::BadFcs:
            fHost.Display(DSP_RX, fDecoder.Data(), fDecoder.Collected());
            Store(fHost.TrMapp().RxMark, uint8_t(1));
            break;
        case link::Decoder::Event::TooLong:
            return link::FrameTooLong;
        }
    }
    return 0;
}

void TPppThrd::Status0(const std::string& text) {
    fHost.Display(DSP_PANEL0, text);
}
void TPppThrd::Status1(const std::string& text) {
    fHost.Display(DSP_PANEL1, text);
}
// The value follows the text after a space, such as a result code or a byte count.
void TPppThrd::Status1(Text text, int value) {
    Status1(fTexts.Get(text) + " " + std::to_string(value));
}

// Sets Rq to the log-out request alone and sets the modem's ReInit flag.
void TPppThrd::RequestLogOut() {
    SetRq(TXRX_RQ_PPP_LOGOUT);
    fHost.EnableInitButton(false);
    fHost.Modem().ReInit = true;
}

// Runs LCP, then PAP, then IPCP, one LoginStep per pass, until the link is up or a step ends the
// login. Returns 0, or the result code of the step that stopped it.
int TPppThrd::LogIn() {
    fPassword = fHost.SettingCode("Settings", "PasswordPPP", "", 16);
    fUser = fHost.SettingCode("Settings", "UserPPP", "", 16);
    const std::string ping = fHost.SettingCode("Settings", "PingIP", "", 16);
    // Without a readable ping address, fPingTarget stays 0 and KeepAlive sends no pings.
    if (!fRtu.GetIP(ping.c_str(), &fPingTarget)) {
        fPingTarget = 0;
    }
    fNegotiating = true;
    fLcp.Start();
    Phase phase = Phase::Lcp;
    int result = 0;
    while (phase != Phase::Done && phase != Phase::Up) {
        // A log-out or close request, an ended call or thread termination stops the login with
        // ResultFailed.
        if (Terminated() || (Rq() & (TXRX_RQ_PPP_LOGOUT | TXRX_RQ_GPRS_CLOSE)) != 0 || !GprsOn()) {
            result = link::Lcp::ResultFailed;
            break;
        }
        const Phase next = LoginStep(phase, result);
        // Only a pass that stays in its phase waits a tick; a phase change runs the next step at
        // once, so its first request goes out without delay.
        if (next == phase) {
            Tick();
        }
        phase = next;
    }
    fNegotiating = false;
    if (phase == Phase::Up) {
        GoUp();
    }
    return result;
}

// Polls the current protocol, reads every frame now available, then chooses the next phase from
// that protocol's state.
TPppThrd::Phase TPppThrd::LoginStep(Phase phase, int& result) {
    // This side's request goes out first, so that a peer request answered in the same step
    // cannot hold it back for a whole retry period.
    switch (phase) {
    case Phase::Lcp:
        if (fLcp.Poll(*this)) {
            Status1(fTexts.Get(Text::Negotiating));
        }
        break;
    case Phase::Pap:
        fPap.Poll(*this);
        break;
    case Phase::Ipcp:
        fIpcp.Poll(*this);
        break;
    default:
        break;
    }
    int n = 0;
    while ((n = ReceiveFrame()) != 0) {
        link::FrameView view;
        if (n < 0 || !link::SplitFrame(fDecoder.Data(), size_t(n), view)) {
            continue;
        }
        if (phase == Phase::Lcp && view.protocol == link::ProtocolLcp) {
            fLcp.Receive(view.info, view.length, *this);
        } else if (phase != Phase::Lcp && view.protocol == link::ProtocolLcp) {
            if (link::Lcp::AnswerTerminate(view.info, view.length, *this)) {
                RequestLogOut();
                result = -602;
                return Phase::Done;
            }
        } else if (phase == Phase::Pap && view.protocol == link::ProtocolPap) {
            fPap.Receive(view.info, view.length);
        } else if (phase == Phase::Ipcp && view.protocol == link::ProtocolIpcp) {
            fIpcp.Receive(view.info, view.length, *this);
        }
        // Reading stops once the phase has an outcome, so frames for the next protocol stay
        // buffered for the next step.
        if (phase == Phase::Lcp && fLcp.CurrentState() != link::Lcp::State::Negotiating) {
            break;
        }
        if (phase == Phase::Pap && fPap.CurrentState() != link::Pap::State::FirstSeries &&
            fPap.CurrentState() != link::Pap::State::SecondSeries) {
            break;
        }
        if (phase == Phase::Ipcp && fIpcp.CurrentState() == link::Ipcp::State::Opened) {
            break;
        }
    }
    switch (phase) {
    case Phase::Lcp:
        switch (fLcp.CurrentState()) {
        case link::Lcp::State::Opened:
            // PAP starts with the credentials read in LogIn.
            fPap.Start(fUser, fPassword);
            return Phase::Pap;
        case link::Lcp::State::Failed:
            RequestLogOut();
            result = fLcp.Result();
            return Phase::Done;
        case link::Lcp::State::PeerTerminated:
            Status1(fTexts.Get(Text::PeerTerminate));
            RequestLogOut();
            result = fLcp.Result();
            return Phase::Done;
        default:
            return Phase::Lcp;
        }
    case Phase::Pap:
        switch (fPap.CurrentState()) {
        case link::Pap::State::Acked:
            fIpcp.Start();
            return Phase::Ipcp;
        case link::Pap::State::Refused:
        case link::Pap::State::Failed:
            RequestLogOut();
            result = fPap.Result();
            return Phase::Done;
        default:
            return Phase::Pap;
        }
    case Phase::Ipcp:
        if (fIpcp.CurrentState() == link::Ipcp::State::Opened) {
            return Phase::Up;
        }
        if (fIpcp.CurrentState() == link::Ipcp::State::Failed) {
            RequestLogOut();
            result = fIpcp.Result();
            return Phase::Done;
        }
        return Phase::Ipcp;
    default:
        return phase;
    }
}

// Logs the negotiated addresses, starts IP with the local one, publishes the link as up and clears
// the login request.
void TPppThrd::GoUp() {
    const uint32_t peer = fIpcp.PeerAddress();
    const uint32_t local = fIpcp.LocalAddress();
    fHost.LogLine("IP Modem :" + Dotted(peer));
    fHost.LogLine("IP Local :" + Dotted(local));
    fIp.Start(local);
    Store(fHost.TrMapp().PppUp, uint8_t(1));
    ClearRqBits(TXRX_RQ_PPP_LOGIN);
    fIp.RestartCountdown();
    fHost.LogLine(fTexts.Get(Text::LoggedIn));
    // Until a clean log-out the next start knows that this link may be left open.
    fHost.SetSettingInt("Settings", "InPPP", 1);
    Status0(fTexts.Get(Text::Active));
    Status1(fTexts.Get(Text::Active));
    // fCleanUp comes from InPPP as read at the start of the run; when it is set, the first link
    // that comes up is logged out again at once.
    if (fCleanUp) {
        SetRq(TXRX_RQ_PPP_LOGOUT);
        fHost.EnableInitButton(false);
        fHost.Modem().ReInit = true;
        fCleanUp = false;
    }
}

// Sends Terminate-Requests and waits for the peer's Terminate-Ack or its own Terminate-Request.
// Returns 0 on either, or when the call has ended, and ResultFailed otherwise. In every case it
// clears the log-out bit, sets the close bit, clears PppUp and stops IP.
int TPppThrd::LogOut() {
    int attempts = 0;
    int timer = 0;
    int result = link::Lcp::ResultFailed;
    bool done = false;
    auto last = std::chrono::steady_clock::now();
    int64_t rest = 0;
    while (!done && GprsOn()) {
        if (timer == 0) {
            if (attempts >= MaxLogOutAttempts) {
                break;
            }
            ++attempts;
            const link::Bytes request = link::Lcp::TerminateRequestFrame();
            SendFrame(request.data(), request.size());
            timer = LogOutTicks;
        }
        int n = 0;
        while (!done && (n = ReceiveFrame()) != 0) {
            link::FrameView view;
            if (n < 0 || !link::SplitFrame(fDecoder.Data(), size_t(n), view) ||
                view.protocol != link::ProtocolLcp) {
                continue;
            }
            // A Terminate-Request from the peer is answered and also ends the log-out.
            if (link::Lcp::AnswerTerminate(view.info, view.length, *this)) {
                result = 0;
                done = true;
            } else if (view.length >= 4 && view.info[0] == link::TerminateAck &&
                       view.info[1] == link::Lcp::TerminateId) {
                CollectNoCarrier();
                fHost.LogLine(fTexts.Get(Text::LoggedOut));
                fHost.SetSettingInt("Settings", "InPPP", 0);
                Status0(fTexts.Get(Text::InGsm));
                result = 0;
                done = true;
            }
        }
        if (!done) {
            WaitAny({fHost.Gi().DataEvent}, fTickMs);
            const auto now = std::chrono::steady_clock::now();
            rest += std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
            last = now;
            // Elapsed time counts the timer down in whole ticks, and the remainder carries over to
            // the next pass.
            for (; rest >= fTickMs && timer > 0; rest -= fTickMs) {
                --timer;
            }
        }
    }
    if (!done && !GprsOn()) {
        // The call has already ended: the link is gone with it.
        result = 0;
    }
    ClearRqBits(TXRX_RQ_PPP_LOGOUT);
    SetRqBits(TXRX_RQ_GPRS_CLOSE);
    Store(fHost.TrMapp().PppUp, uint8_t(0));
    fIp.Stop();
    return result;
}

// Reads raw bytes from the Gi queue until "NO CARRIER" appears, the call ends or LogOutTicks ticks
// have passed, then shows which of these happened.
void TPppThrd::CollectNoCarrier() {
    static constexpr std::string_view NoCarrier = "NO CARRIER";
    std::string seen;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(LogOutTicks * fTickMs);
    while (GprsOn() && seen.find(NoCarrier) == std::string::npos) {
        uint8_t b = 0;
        if (FetchByte(b)) {
            // Control bytes are dropped and letters upper-cased, so the match ignores case.
            if (b >= 0x20 && b <= 0x7D) {
                seen.push_back(char(std::toupper(b)));
            }
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        WaitAny({fHost.Gi().DataEvent}, uint32_t(std::min<int64_t>(left, fTickMs)));
    }
    const std::string shown =
        seen.find(NoCarrier) != std::string::npos || !GprsOn() ? "NO CARRIER" : "TimeOut";
    fHost.Display(DSP_RX, shown.data(), shown.size());
}

// Parses a received datagram into fWork, hands the data with its sender, id and kind to the
// exchange, signals DoneEvent and shows the transfer.
void TPppThrd::Deliver(const uint8_t* datagram, size_t n, uint32_t sender, bool modem) {
    _qhdr_UDP header{};
    int parsed = fRtu.ReadQuillUDP(fWork.data(), datagram, &header, n, fWork.size() - 1);
    if (parsed < 0) {
        Status1(Text::BadHeader, int(n));
        return;
    }
    // At most MaxParsed bytes are passed on, whatever the parser reported.
    parsed = std::min(parsed, MaxParsed);
    uint16_t id = 0;
    uint16_t kind = 0;
    uint32_t src = 0;
    uint32_t dst = 0;
    // The header fields are read out with InvertW and InvertDW in the false direction; SendNext
    // fills a header with the same calls in the true direction.
    fRtu.InvertW(reinterpret_cast<uint8_t*>(&header.Id), &id, false);
    fRtu.InvertW(reinterpret_cast<uint8_t*>(&header.Kind), &kind, false);
    fRtu.InvertDW(reinterpret_cast<uint8_t*>(&header.SrcAddr), &src, false);
    fRtu.InvertDW(reinterpret_cast<uint8_t*>(&header.DstAddr), &dst, false);
    fHost.Exchange().WriteI(fWork.data(), uint16_t(parsed), sender, id, kind);
    fHost.DoneEvent().Set();
    if (!modem && Load(fHost.TrMapp().Internet) == 0) {
        Status1(fTexts.Get(Text::Datagram) + " " + Hex4(id) + "<-" + Dotted(sender) + "<-" +
                Dotted(src));
    } else {
        Status1(fTexts.Get(Text::Datagram) + " " + Hex4(id) + " <-IP=" + Dotted(sender));
    }
    // The ack swaps the received addresses: its destination is the received source, and its source
    // is the received destination.
    if (modem && kind == 0) {
        // The module sent on its own: it waits for a header-only acknowledgement.
        fAck = _qhdr_UDP{};
        fRtu.InvertDW(reinterpret_cast<uint8_t*>(&fAck.DstAddr), &src, true);
        fRtu.InvertDW(reinterpret_cast<uint8_t*>(&fAck.SrcAddr), &dst, true);
        fAck.Id = header.Id;
        // The ack goes out on the next SendNext, ahead of any queued datagram, and only in modem
        // mode.
        fAckDue = true;
    }
}

// Takes one datagram from the IP queue and shows it; only a datagram from ModulePort is delivered.
void TPppThrd::SocketReceive() {
    uint32_t sender = 0;
    uint16_t port = 0;
    const uint16_t n =
        fHost.IP().Read(fInput.data(), uint16_t(MaxDatagram), nullptr, nullptr, &sender, &port);
    if (n == 0) {
        return;
    }
    fHost.Display(DSP_RX, fInput.data(), n);
    if (port != link::ModulePort) {
        Status1(Text::BadData, link::WrongSourcePort);
        return;
    }
    Deliver(fInput.data(), n, sender, false);
}

// Reads one frame and hands it to IP. Datagrams are delivered, ping events and rejections are
// shown, and a peer's Terminate-Request closes the link.
void TPppThrd::ModemReceive() {
    const int n = ReceiveFrame();
    if (n == 0) {
        return;
    }
    if (n < 0) {
        Status1(Text::Rejected, n);
        return;
    }
    link::FrameView view;
    if (!link::SplitFrame(fDecoder.Data(), size_t(n), view)) {
        Status1(Text::Rejected, link::NotIp);
        return;
    }
    if (view.protocol == link::ProtocolLcp &&
        link::Lcp::AnswerTerminate(view.info, view.length, *this)) {
        // The network ended the link: close the packet-data call as a log-out does.
        Status1(fTexts.Get(Text::PeerTerminate));
        ClearRqBits(TXRX_RQ_PPP_LOGOUT);
        SetRqBits(TXRX_RQ_GPRS_CLOSE);
        Store(fHost.TrMapp().PppUp, uint8_t(0));
        fIp.Stop();
        return;
    }
    const link::Ip::Received r = fIp.Receive(view.protocol, view.info, view.length, *this);
    switch (r.kind) {
    case link::Ip::Kind::Datagram:
        Deliver(r.payload, r.length, r.source, true);
        break;
    case link::Ip::Kind::PingAnswered:
        Status1(fTexts.Get(Text::PingAnswered) + " #" + std::to_string(r.pings));
        break;
    case link::Ip::Kind::EchoAnswered:
        Status1(fTexts.Get(Text::PingEchoed));
        break;
    case link::Ip::Kind::Rejected:
        // Checksum and source-port failures show as bad data, and every other rejection as a
        // rejected frame, each with its result code.
        Status1(r.result == link::BadChecksum || r.result == link::WrongSourcePort ? Text::BadData
                                                                                   : Text::Rejected,
                r.result);
        break;
    }
}

// Sends at most one datagram per call: a pending ack first, else the next entry from the exchange.
// Returns false when nothing was sent.
bool TPppThrd::SendNext() {
    const bool socket = SocketMode();
    _qhdr_UDP header{};
    uint16_t length = 0;
    uint32_t destination = 0;
    uint16_t id = 0;
    if (fAckDue && !socket) {
        header = fAck;
        fAckDue = false;
        fRtu.InvertDW(reinterpret_cast<uint8_t*>(&header.DstAddr), &destination, false);
        fRtu.InvertW(reinterpret_cast<uint8_t*>(&header.Id), &id, false);
    } else {
        uint16_t kind = 0;
        // In socket mode nothing goes out while an earlier send is still being waited for.
        if ((socket && fSendWait > 0) ||
            !fHost.Exchange().NextOut(fWork.data(), &length, &destination, &id, &kind)) {
            return false;
        }
        auto& rec = fHost.TrMapp();
        const uint32_t second = Load(rec.ModuleIP2);
        // Source address: in socket mode LocalIP when on the internet, else 0. Over the modem,
        // ModuleIP2 when it is set, else the address IPCP gave.
        uint32_t source = socket ? (Load(rec.Internet) != 0 ? Load(rec.LocalIP) : 0)
                                 : (second != 0 ? second : fIp.Local());
        fRtu.InvertDW(reinterpret_cast<uint8_t*>(&header.DstAddr), &destination, true);
        fRtu.InvertDW(reinterpret_cast<uint8_t*>(&header.SrcAddr), &source, true);
        fRtu.InvertW(reinterpret_cast<uint8_t*>(&header.Id), &id, true);
        fRtu.InvertW(reinterpret_cast<uint8_t*>(&header.Kind), &kind, true);
        fRtu.InvertW(reinterpret_cast<uint8_t*>(&header.Length), &length, true);
    }
    std::array<uint8_t, 1536 + TOrv_RTU::HeaderSize> datagram{};
    const uint16_t n = fRtu.MakeQuillUDP(datagram.data(), fWork.data(), &header);
    const bool internet = Load(fHost.TrMapp().Internet) != 0;
    if (socket) {
        fHost.Display(DSP_TX, datagram.data(), n);
        // Without internet, the datagram goes to the configured server rather than to its own
        // destination.
        fHost.SendDatagram(datagram.data(), n, internet ? Dotted(destination) : fServerText,
                           link::ModulePort);
        fSendWait = SendWaitPasses;
    } else {
        const uint32_t module = Load(fHost.TrMapp().ModuleIP);
        // Over the modem, a set ModuleIP replaces the datagram's destination.
        fIp.SendDatagram(module != 0 ? module : destination, datagram.data(), n, *this);
    }
    if (socket && !internet) {
        Status1(fTexts.Get(Text::Datagram) + " " + Hex4(id) + "->" + fServerText + "->" +
                Dotted(destination));
    } else {
        Status1(fTexts.Get(Text::Datagram) + " " + Hex4(id) + "-> IP=" + Dotted(destination));
    }
    return true;
}

// When the countdown has run out, pings fPingTarget if there is one, then restarts the countdown
// in either case.
void TPppThrd::KeepAlive() {
    if (!fIp.PingDue()) {
        return;
    }
    if (fPingTarget != 0) {
        fIp.SendPing(fPingTarget, *this);
        Status1(fTexts.Get(Text::PingSent));
        // More than MaxUnanswered unanswered pings re-initialise the modem, reset ScriptPos and,
        // when GPRS is set, request a log-out.
        if (fIp.Unanswered() > link::Ip::MaxUnanswered) {
            // As the "Init" button does.
            fHost.EnableInitButton(false);
            fHost.Modem().ReInit = true;
            Store(fHost.TrMapp().ScriptPos, uint16_t(0));
            if (Load(fHost.TrMapp().GPRS) != 0) {
                SetRq(TXRX_RQ_PPP_LOGOUT);
            }
        }
    }
    fIp.RestartCountdown();
}

// One receive, one exchange tick, then at most one send; the keep-alive ping goes out only on
// modem passes that sent nothing.
void TPppThrd::DataPass() {
    const bool socket = SocketMode();
    if (socket) {
        SocketReceive();
    } else {
        ModemReceive();
    }
    fHost.Exchange().Tick();
    // Each pass without the sent event counts fSendWait down; the event, or SendWaitPasses passes
    // without it, clears the wait.
    if (socket && fSendWait > 0 && !fHost.UdpSentEvent().Wait(0)) {
        --fSendWait;
    } else {
        fSendWait = 0;
    }
    const bool sent = (socket || PppUp()) && SendNext();
    if (!socket && !sent && PppUp()) {
        KeepAlive();
    }
}

// The thread's loop. Each pass may log in or out when asked, drops a link whose call has ended,
// moves data and advances the timers.
void TPppThrd::Execute() {
    fTexts.Load();
    fLastTick = std::chrono::steady_clock::now();
    // The server address is read once per run and reused for every socket send without internet.
    fServerText = Dotted(Load(fHost.TrMapp().ServerIP));
    if (!SocketMode()) {
        fCleanUp = fHost.SettingInt("Settings", "InPPP", 1) != 0;
    }
    while (!Terminated()) {
        const uint16_t rq = Rq();
        // Login needs the call up, the link down, the login bit set and neither the log-out nor
        // the close bit set.
        if (GprsOn() && !PppUp() && (rq & TXRX_RQ_PPP_LOGIN) != 0 &&
            (rq & (TXRX_RQ_PPP_LOGOUT | TXRX_RQ_GPRS_CLOSE)) == 0) {
            LogIn();
        }
        if (GprsOn() && (Rq() & TXRX_RQ_PPP_LOGOUT) != 0) {
            LogOut();
        }
        if (PppUp() && !GprsOn() && !SocketMode()) {
            // The packet-data call has ended under the link: it is down, and the next call
            // logs in again.
            Store(fHost.TrMapp().PppUp, uint8_t(0));
            fIp.Stop();
        }
        if ((GprsOn() && PppUp()) || SocketMode()) {
            DataPass();
        } else {
            fHost.Exchange().Tick();
        }
        Tick();
    }
    // A link still up at termination is logged out before the thread ends.
    if (GprsOn() && PppUp()) {
        LogOut();
    }
    Store(fHost.TrMapp().SocketUDP, uint8_t(0));
}

} // namespace vx
