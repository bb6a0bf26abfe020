// ppp_peer: plays the network side of a point-to-point link on its standard input and output
// (LCP, PAP, IPCP, then IPv4 with UDP and ICMP echo) and forwards UDP port 7110 between the
// link and a module on loopback. Misbehaves on command. Exit code 0, or 3 when a frame from
// the side under test had a bad FCS or an IPv4/UDP/ICMP checksum was wrong.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hdlc_line.h"

namespace {

constexpr const char* Usage =
    "usage: ppp_peer [options]   (the line is standard input and output)\n"
    "  --user U --password P     PAP credentials it accepts (default user / secret)\n"
    "  --address A               address given to the other side (default 10.64.0.7)\n"
    "  --peer-address A          its own address (default 10.64.0.1)\n"
    "  --module HOST:PORT        forward UDP port 7110 datagrams to this socket\n"
    "  --pcap FILE               write every frame, both directions, to FILE\n"
    "  --baud B                  pace the line at B bits per second (10 bits a byte)\n"
    "misbehaviour:\n"
    "  --chap                    ask for CHAP-MD5 first    --nak-accm   Nak the ACCM once\n"
    "  --refuse                  refuse the password        --silent     never answer\n"
    "  --no-echo                 leave pings unanswered     --ping-client  ping the other side\n"
    "  --bad-fcs                 one datagram with a bad FCS once up\n"
    "  --long-frame              one frame of 1500 data bytes once up\n"
    "  --wrong-port              one datagram from port 7111 once up\n"
    "  --terminate-after N       LCP Terminate-Request after N datagrams\n";

using peer::Bytes;
using Clock = std::chrono::steady_clock;

// Command-line settings. Addresses are kept in host byte order, and Peer's handlers read the
// misbehaviour flags.
struct Options {
    std::string user = "user";
    std::string password = "secret";
    uint32_t peerAddress = 0x0A400001;   // 10.64.0.1
    uint32_t clientAddress = 0x0A400007; // 10.64.0.7
    std::string moduleHost;              // forward datagrams here (host:port)
    std::string pcap;
    bool chap = false;
    bool nakAccm = false;
    bool refuse = false;
    bool silent = false;
    bool noEcho = false;
    bool badFcs = false;
    bool longFrame = false;
    bool wrongPort = false;
    bool pingClient = false;
    // -1 disables the Terminate-Request, and OnIp resets it to -1 after it fires, so it fires at
    // most once.
    int terminateAfter = -1;
    // Wire speed of the line in bits per second (10 bits a byte); 0 = as fast as the pipe.
    int baud = 0;
};

// Returns the address in host byte order. Bad text ends the process with exit code 2, the same
// code as a bad option.
uint32_t ParseAddress(const char* text) {
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1) {
        std::fprintf(stderr, "ppp_peer: bad address %s\n", text);
        std::exit(2);
    }
    return ntohl(a.s_addr);
}

// Big-endian reads and writes, the byte order of PPP and IPv4 header fields. Callers must make
// sure the bytes exist.
uint16_t Rd16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
uint32_t Rd32(const uint8_t* p) {
    return uint32_t(Rd16(p)) << 16 | Rd16(p + 2);
}
void Wr16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Wr32(uint8_t* p, uint32_t v) {
    Wr16(p, uint16_t(v >> 16));
    Wr16(p + 2, uint16_t(v));
}

// Ones' complement sum: even-index bytes are high halves and odd-index bytes low halves, carries
// are folded back, and the result is complemented. Over a block that holds its own correct
// checksum it returns 0. For an odd length, the last byte counts as a high half, so {0x01} returns
// 0xFEFF. The sum argument lets a pseudo-header be folded in first.
uint16_t OnesSum(const uint8_t* p, size_t n, uint32_t sum = 0) {
    for (size_t i = 0; i < n; ++i) {
        sum += (i & 1) != 0 ? p[i] : uint32_t(p[i]) << 8;
    }
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return uint16_t(~sum);
}

// UDP pseudo-header as 16-bit words: both addresses split into halves, protocol 17 and the UDP
// length. It is left unfolded because OnesSum folds the carries.
uint32_t Pseudo(uint32_t src, uint32_t dst, size_t length) {
    return (src >> 16) + (src & 0xFFFF) + (dst >> 16) + (dst & 0xFFFF) + 17 + uint32_t(length);
}

// Run feeds standard input through the Unstuffer into OnFrame, which dispatches to the LCP, PAP,
// IPCP and IPv4 handlers; they answer through SendControl and Send. The link comes up in the order
// LCP, PAP, IPCP, gated by the acked and authenticated flags. Timers resends the peer's own
// requests until they are acknowledged and fires the one-time injections.
class Peer {
public:
    explicit Peer(Options o) : fOpt(std::move(o)) {}
    int Run();

private:
    void Send(const Bytes& frame, bool corrupt = false);
    void SendControl(uint16_t protocol, uint8_t code, uint8_t id, const Bytes& data);
    void OwnLcpRequest();
    void OwnIpcpRequest();
    void OnFrame(const Bytes& withFcs);
    void OnLcp(const uint8_t* p, size_t n);
    void OnPap(const uint8_t* p, size_t n);
    void OnIpcp(const uint8_t* p, size_t n);
    void OnIp(const uint8_t* p, size_t n);
    Bytes Ipv4(uint8_t protocol, uint32_t src, uint32_t dst, const Bytes& body);
    Bytes UdpToClient(uint32_t src, uint16_t srcPort, const Bytes& payload);
    void OnModuleDatagram(const uint8_t* p, size_t n);
    void Timers();
    void Inject();
    void Hangup();
    // Holds the bytes back for their wire time on the line in one direction.
    void Pace(Clock::time_point& free, size_t n);

    Options fOpt;
    peer::Pcap fPcap;
    peer::Unstuffer fUnstuffer;
    int fUdp = -1;
    sockaddr_in fModule{};
    uint32_t fModuleIp = 0; // the address the client sends its datagrams to
    // Map used to escape outgoing bytes. It stays all ones, so every control character is escaped,
    // until both LCP directions are acked; then it takes fClientAccm.
    uint32_t fSendAccm = 0xFFFFFFFF;
    uint32_t fClientAccm = 0xFFFFFFFF;
    // Set by any LCP Nak; from then on requests offer PAP instead of CHAP.
    bool fChapOffered = false;
    bool fAccmNaked = false;
    bool fOurLcpAcked = false;
    bool fTheirLcpAcked = false;
    bool fAuthenticated = false;
    bool fOurIpcpAcked = false;
    bool fTheirIpcpAcked = false;
    bool fInjected = false;
    bool fDone = false;
    uint8_t fLcpId = 1;
    uint8_t fIpcpId = 1;
    int fDatagrams = 0;
    int fErrors = 0;
    int fPings = 0;
    uint16_t fIdent = 0x100;
    // Starting at now lets the first Timers call send the LCP request at once.
    Clock::time_point fLcpTimer = Clock::now();
    Clock::time_point fIpcpTimer = Clock::now();
    // The earliest time the outgoing and incoming directions of the paced line are free again.
    Clock::time_point fOutFree = Clock::now();
    Clock::time_point fInFree = Clock::now();
};

// Appends the FCS, escapes with the current ACCM and writes the whole frame to standard output,
// retrying short writes. A failed write ends the run loop. In silent mode nothing is sent.
void Peer::Send(const Bytes& frame, bool corrupt) {
    if (fOpt.silent) {
        return;
    }
    Bytes withFcs = peer::AddFcs(frame);
    // A corrupted frame gets its last FCS byte altered and is left out of the capture.
    if (corrupt) {
        withFcs.back() ^= 0x5A;
    } else {
        fPcap.Write(withFcs, false);
    }
    const Bytes wire = peer::Stuff(withFcs, fSendAccm);
    Pace(fOutFree, wire.size());
    size_t done = 0;
    while (done < wire.size()) {
        const ssize_t w = write(1, wire.data() + done, wire.size() - done);
        if (w <= 0) {
            fDone = true;
            return;
        }
        done += size_t(w);
    }
}

void Peer::Pace(Clock::time_point& free, size_t n) {
    if (fOpt.baud <= 0) {
        return;
    }
    // Each byte takes 10 bit times, counted from the later of the line's free time and now. At
    // 9600 baud, a 100-byte frame takes 100*10*1000000/9600 = 104166 microseconds.
    free = std::max(free, Clock::now()) +
           std::chrono::microseconds(int64_t(n) * 10 * 1000000 / fOpt.baud);
    std::this_thread::sleep_until(free);
}

void Peer::SendControl(uint16_t protocol, uint8_t code, uint8_t id, const Bytes& data) {
    Bytes f;
    // Only LCP frames carry the 0xFF 0x03 prefix; PAP and IPCP frames go out without it.
    if (protocol == 0xC021) {
        f = {0xFF, 0x03};
    }
    f.push_back(uint8_t(protocol >> 8));
    f.push_back(uint8_t(protocol));
    f.push_back(code);
    f.push_back(id);
    // The length counts code, id and the length field itself, so empty data gives 4.
    f.push_back(uint8_t((data.size() + 4) >> 8));
    f.push_back(uint8_t(data.size() + 4));
    f.insert(f.end(), data.begin(), data.end());
    Send(f);
}

void Peer::OwnLcpRequest() {
    // The leading type-2 option carries an all-zero map. OnLcp reads that same option type as the
    // ACCM.
    Bytes options{0x02, 0x06, 0,    0,    0,    0,    0x05, 0x06,
                  0x11, 0x22, 0x33, 0x44, 0x07, 0x02, 0x08, 0x02};
    // The authentication option is put at the front: CHAP until the first Nak, PAP after that.
    if (fOpt.chap && !fChapOffered) {
        const Bytes chap{0x03, 0x05, 0xC2, 0x23, 0x05};
        options.insert(options.begin(), chap.begin(), chap.end());
    } else {
        const Bytes pap{0x03, 0x04, 0xC0, 0x23};
        options.insert(options.begin(), pap.begin(), pap.end());
    }
    SendControl(0xC021, 1, fLcpId, options);
    // Timers resends after one second unless both LCP directions are acked by then.
    fLcpTimer = Clock::now() + std::chrono::seconds(1);
}

void Peer::OwnIpcpRequest() {
    // Offers the peer's own address in the type-3 option, the option OnIpcp checks in the client's
    // requests.
    Bytes options{0x03, 0x06, 0, 0, 0, 0};
    Wr32(options.data() + 2, fOpt.peerAddress);
    SendControl(0x8021, 1, fIpcpId, options);
    fIpcpTimer = Clock::now() + std::chrono::seconds(1);
}

void Peer::OnLcp(const uint8_t* p, size_t n) {
    // The declared length must lie between the 4-byte header and the bytes received. Bytes past it
    // are ignored.
    if (n < 4 || Rd16(p + 2) > n || Rd16(p + 2) < 4) {
        ++fErrors;
        return;
    }
    const size_t length = Rd16(p + 2);
    const Bytes data(p + 4, p + length);
    switch (p[0]) {
    case 1: { // Configure-Request of the side under test
        uint32_t accm = 0xFFFFFFFF;
        // Walks the options by their length bytes. A length below 2 stops the walk, since it could
        // not advance. Only a 6-byte type-2 option sets the ACCM; without one, all ones is kept.
        for (size_t i = 0; i + 1 < data.size() && data[i + 1] >= 2; i += data[i + 1]) {
            if (data[i] == 2 && data[i + 1] == 6 && i + 6 <= data.size()) {
                accm = Rd32(&data[i + 2]);
            }
        }
        // With --nak-accm, the first request gets a single Nak carrying a fixed ACCM value; the
        // client's retry is then acked.
        if (fOpt.nakAccm && !fAccmNaked) {
            fAccmNaked = true;
            SendControl(0xC021, 3, p[1], {0x02, 0x06, 0x00, 0x0A, 0x00, 0x00});
            return;
        }
        fClientAccm = accm;
        // Acks by echoing every option back unchanged.
        SendControl(0xC021, 2, p[1], data);
        fTheirLcpAcked = true;
        break;
    }
    case 2:
        // Only an Ack with the latest request's id counts, so an Ack of a superseded request is
        // ignored.
        if (p[1] == fLcpId) {
            fOurLcpAcked = true;
        }
        break;
    // Any Nak switches to PAP and sends a new request under a fresh id.
    case 3: // Nak of our authentication option: take PAP
        fChapOffered = true;
        ++fLcpId;
        OwnLcpRequest();
        break;
    // A Terminate-Request is acked, then the hangup text ends the run. With --silent, Send drops
    // the Ack and no hangup happens.
    case 5:
        SendControl(0xC021, 6, p[1], {});
        if (!fOpt.silent) {
            Hangup();
        }
        return;
    default:
        break;
    }
    // The switch happens only after both directions are acked, so the Ack sent just above still
    // went out escaped with all ones.
    if (fOurLcpAcked && fTheirLcpAcked) {
        fSendAccm = fClientAccm;
    }
}

void Peer::OnPap(const uint8_t* p, size_t n) {
    // Only Authenticate-Request (code 1) is handled. Its layout is code, id, length, user length,
    // user, password length, password.
    if (n < 6 || Rd16(p + 2) > n || p[0] != 1) {
        ++fErrors;
        return;
    }
    const size_t userLength = p[4];
    // The password length byte must lie inside the received bytes, and the password must end
    // within the declared length.
    if (5 + userLength >= n || 6 + userLength + p[5 + userLength] > Rd16(p + 2)) {
        ++fErrors;
        return;
    }
    const std::string user(reinterpret_cast<const char*>(p + 5), userLength);
    const std::string password(reinterpret_cast<const char*>(p + 6 + userLength),
                               p[5 + userLength]);
    const bool ok = !fOpt.refuse && user == fOpt.user && password == fOpt.password;
    // Ack (2) or Nak (3), each with a single zero byte as an empty message. A successful login
    // starts IPCP right away.
    SendControl(0xC023, ok ? 2 : 3, p[1], {0x00});
    fAuthenticated = ok;
    if (ok) {
        OwnIpcpRequest();
    }
}

void Peer::OnIpcp(const uint8_t* p, size_t n) {
    if (n < 4 || Rd16(p + 2) > n) {
        ++fErrors;
        return;
    }
    const Bytes data(p + 4, p + Rd16(p + 2));
    if (p[0] == 1) {
        if (data.size() >= 6 && data[0] == 3 && data[1] == 6 &&
            Rd32(&data[2]) == fOpt.clientAddress) {
            SendControl(0x8021, 2, p[1], data);
            fTheirIpcpAcked = true;
        } else {
            Bytes nak{0x03, 0x06, 0, 0, 0, 0};
            Wr32(nak.data() + 2, fOpt.clientAddress);
            SendControl(0x8021, 3, p[1], nak);
        }
    } else if (p[0] == 2 && p[1] == fIpcpId) {
        fOurIpcpAcked = true;
    }
}

Bytes Peer::Ipv4(uint8_t protocol, uint32_t src, uint32_t dst, const Bytes& body) {
    // One-byte protocol field for IPv4. OnFrame accepts it because its low bit is set and reads it
    // as 0x0021.
    Bytes f{0x21};
    Bytes h(20);
    h[0] = 0x45;
    Wr16(&h[2], uint16_t(20 + body.size()));
    Wr16(&h[4], fIdent++);
    h[8] = 64;
    h[9] = protocol;
    Wr32(&h[12], src);
    Wr32(&h[16], dst);
    // The checksum is computed while its field is still zero, then stored in place.
    Wr16(&h[10], OnesSum(h.data(), 20));
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

Bytes Peer::UdpToClient(uint32_t src, uint16_t srcPort, const Bytes& payload) {
    Bytes u(8);
    Wr16(&u[0], srcPort);
    Wr16(&u[2], 7110);
    Wr16(&u[4], uint16_t(8 + payload.size()));
    u.insert(u.end(), payload.begin(), payload.end());
    const uint16_t sum = OnesSum(u.data(), u.size(), Pseudo(src, fOpt.clientAddress, u.size()));
    // A computed checksum of 0 is sent as 0xFFFF, because 0 in this field means no checksum.
    Wr16(&u[6], sum == 0 ? 0xFFFF : sum);
    return Ipv4(17, src, fOpt.clientAddress, u);
}

void Peer::OnIp(const uint8_t* p, size_t n) {
    // Checks the version, the header checksum over the IHL-sized header, and that the total length
    // fits. Bytes past the total length are ignored.
    if (n < 20 || (p[0] >> 4) != 4 || OnesSum(p, size_t(p[0] & 15) * 4) != 0 || Rd16(p + 2) > n) {
        std::fprintf(stderr, "ppp_peer: bad IPv4 header\n");
        ++fErrors;
        return;
    }
    const size_t ihl = size_t(p[0] & 15) * 4;
    const size_t total = Rd16(p + 2);
    const uint32_t src = Rd32(p + 12);
    const uint32_t dst = Rd32(p + 16);
    const uint8_t* body = p + ihl;
    const size_t length = total - ihl;
    if (p[9] == 1) {
        // An ICMP message must have at least 8 bytes and sum to zero with its checksum included.
        if (length < 8 || OnesSum(body, length) != 0) {
            std::fprintf(stderr, "ppp_peer: bad ICMP checksum\n");
            ++fErrors;
            return;
        }
        if (body[0] == 8) {
            ++fPings;
            if (!fOpt.noEcho) {
                // The echo reply changes the type to 0 and recomputes the checksum with its field
                // cleared. The addresses are swapped; identifier, sequence and data are kept.
                Bytes reply(body, body + length);
                reply[0] = 0;
                Wr16(&reply[2], 0);
                Wr16(&reply[2], OnesSum(reply.data(), reply.size()));
                Send(Ipv4(1, dst, src, reply));
            }
        }
        return;
    }
    // The UDP length must fit in the IP payload. A zero checksum field skips verification;
    // otherwise the sum, with the pseudo-header, over the declared length must be zero.
    if (p[9] != 17 || length < 8 || Rd16(body + 4) > length ||
        (Rd16(body + 6) != 0 &&
         OnesSum(body, Rd16(body + 4), Pseudo(src, dst, Rd16(body + 4))) != 0)) {
        std::fprintf(stderr, "ppp_peer: bad UDP datagram\n");
        ++fErrors;
        return;
    }
    if (Rd16(body) != 7110 || Rd16(body + 2) != 7110) {
        std::fprintf(stderr, "ppp_peer: UDP ports are not 7110\n");
        ++fErrors;
        return;
    }
    ++fDatagrams;
    // The destination the client used becomes the source of the datagrams forwarded back from the
    // module.
    fModuleIp = dst;
    if (fUdp >= 0) {
        // Only the UDP payload is forwarded, and the send result is not checked.
        sendto(fUdp, body + 8, Rd16(body + 4) - 8, 0, reinterpret_cast<sockaddr*>(&fModule),
               sizeof fModule);
    }
    // Fires when the count reaches N, so N of 0 fires on the first datagram.
    if (fOpt.terminateAfter >= 0 && fDatagrams >= fOpt.terminateAfter) {
        fOpt.terminateAfter = -1;
        SendControl(0xC021, 5, 0x77, {});
    }
}

void Peer::OnModuleDatagram(const uint8_t* p, size_t n) {
    // Until the client has sent a datagram, fModuleIp is 0, so these replies come from 0.0.0.0.
    Send(UdpToClient(fModuleIp, 7110, Bytes(p, p + n)));
}

void Peer::OnFrame(const Bytes& withFcs) {
    // The frame is logged to the capture whether or not its FCS is good.
    if (peer::Crc16(withFcs.data(), withFcs.size()) != 0xF0B8) {
        std::fprintf(stderr, "ppp_peer: frame with bad FCS from the link\n");
        ++fErrors;
        fPcap.Write(withFcs, true);
        return;
    }
    fPcap.Write(withFcs, true);
    const Bytes frame(withFcs.begin(), withFcs.end() - 2);
    size_t at = 0;
    // Address and control bytes are optional. The protocol is one byte when that byte is odd,
    // otherwise two: 0x21 gives 0x0021, and 0xC0 0x21 gives 0xC021.
    if (frame.size() >= 2 && frame[0] == 0xFF && frame[1] == 0x03) {
        at = 2;
    }
    if (at >= frame.size()) {
        ++fErrors;
        return;
    }
    uint16_t protocol = frame[at];
    if ((protocol & 1) != 0) {
        at += 1;
    } else if (at + 1 < frame.size()) {
        protocol = Rd16(&frame[at]);
        at += 2;
    } else {
        ++fErrors;
        return;
    }
    const uint8_t* info = frame.data() + at;
    const size_t n = frame.size() - at;
    switch (protocol) {
    case 0xC021:
        OnLcp(info, n);
        break;
    case 0xC023:
        OnPap(info, n);
        break;
    case 0x8021:
        OnIpcp(info, n);
        break;
    case 0x0021:
        OnIp(info, n);
        break;
    default:
        std::fprintf(stderr, "ppp_peer: unknown protocol %04X\n", protocol);
        ++fErrors;
        break;
    }
}

// Runs at most once, after both IPCP directions are acked, and sends the requested misbehaviour
// frames in a fixed order.
void Peer::Inject() {
    if (fInjected || !fOurIpcpAcked || !fTheirIpcpAcked) {
        return;
    }
    fInjected = true;
    const Bytes payload(20, 0x55);
    // If the client has not yet sent any datagram, a fixed fallback source address is used.
    const uint32_t from = fModuleIp != 0 ? fModuleIp : 0xC0A80102;
    if (fOpt.badFcs) {
        Send(UdpToClient(from, 7110, payload), true);
    }
    if (fOpt.longFrame) {
        // 1471 payload bytes, 8 UDP header bytes, 20 IP header bytes and the 1-byte protocol field
        // make 1500 bytes before the FCS.
        Bytes big = UdpToClient(from, 7110, Bytes(1500 - 29, 0x41));
        Send(big);
    }
    if (fOpt.wrongPort) {
        Send(UdpToClient(from, 7111, payload));
    }
    if (fOpt.pingClient) {
        Bytes echo{8, 0, 0, 0, 0x12, 0x34, 0x00, 0x01, 'p', 'i', 'n', 'g'};
        Wr16(&echo[2], OnesSum(echo.data(), echo.size()));
        Send(Ipv4(1, fOpt.peerAddress, fOpt.clientAddress, echo));
    }
}

void Peer::Timers() {
    const auto now = Clock::now();
    // The LCP request is resent every second until both directions are acked, not just the peer's
    // own. IPCP is resent only after PAP has succeeded.
    if (!(fOurLcpAcked && fTheirLcpAcked) && now >= fLcpTimer) {
        OwnLcpRequest();
    }
    if (fAuthenticated && !fOurIpcpAcked && now >= fIpcpTimer) {
        OwnIpcpRequest();
    }
    Inject();
}

void Peer::Hangup() {
    // Written raw to standard output, outside any frame. The loop ends even if the write fails.
    const char text[] = "\r\nNO CARRIER\r\n";
    if (write(1, text, sizeof text - 1) < 0) {
        ++fErrors;
    }
    fDone = true;
}

int Peer::Run() {
    // A capture file that cannot be opened gives exit code 2 before any line traffic.
    if (!fOpt.pcap.empty() && !fPcap.Open(fOpt.pcap)) {
        std::fprintf(stderr, "ppp_peer: cannot write %s\n", fOpt.pcap.c_str());
        return 2;
    }
    if (!fOpt.moduleHost.empty()) {
        // Splits host:port at the first colon. The port goes through atoi, so a non-numeric port
        // gives 0.
        const size_t colon = fOpt.moduleHost.find(':');
        fModule.sin_family = AF_INET;
        fModule.sin_addr.s_addr = htonl(ParseAddress(fOpt.moduleHost.substr(0, colon).c_str()));
        fModule.sin_port = htons(uint16_t(std::atoi(fOpt.moduleHost.substr(colon + 1).c_str())));
        fUdp = socket(AF_INET, SOCK_DGRAM, 0);
    }
    while (!fDone) {
        // Standard input is always polled; the module socket only when it was opened. The 50 ms
        // timeout keeps Timers running while the line is idle.
        pollfd fds[2] = {{0, POLLIN, 0}, {fUdp, POLLIN, 0}};
        if (poll(fds, fUdp >= 0 ? 2 : 1, 50) < 0) {
            break;
        }
        // POLLHUP also leads to a read; its 0 return on end of input ends the loop.
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            uint8_t buffer[4096];
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            // Received bytes are held back for their wire time, so the input direction is paced
            // like the output.
            Pace(fInFree, size_t(n));
            std::vector<Bytes> frames;
            // The Unstuffer keeps partial frames between reads, so a frame split across reads
            // arrives whole.
            fUnstuffer.Push(buffer, size_t(n), frames);
            for (const Bytes& f : frames) {
                OnFrame(f);
            }
        }
        if (fUdp >= 0 && (fds[1].revents & POLLIN) != 0) {
            uint8_t buffer[2048];
            const ssize_t n = recv(fUdp, buffer, sizeof buffer, 0);
            if (n > 0) {
                OnModuleDatagram(buffer, size_t(n));
            }
        }
        Timers();
    }
    std::fprintf(stderr, "ppp_peer: datagrams=%d pings=%d errors=%d\n", fDatagrams, fPings,
                 fErrors);
    // Any counted error gives exit code 3.
    return fErrors == 0 ? 0 : 3;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument as the option's value; a missing value exits with code 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ppp_peer: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--user") {
            o.user = value();
        } else if (a == "--password") {
            o.password = value();
        } else if (a == "--address") {
            o.clientAddress = ParseAddress(value());
        } else if (a == "--peer-address") {
            o.peerAddress = ParseAddress(value());
        } else if (a == "--module") {
            o.moduleHost = value();
        } else if (a == "--pcap") {
            o.pcap = value();
        } else if (a == "--terminate-after") {
            o.terminateAfter = std::atoi(value());
        } else if (a == "--baud") {
            o.baud = std::atoi(value());
        } else if (a == "--chap") {
            o.chap = true;
        } else if (a == "--nak-accm") {
            o.nakAccm = true;
        } else if (a == "--refuse") {
            o.refuse = true;
        } else if (a == "--silent") {
            o.silent = true;
        } else if (a == "--no-echo") {
            o.noEcho = true;
        } else if (a == "--bad-fcs") {
            o.badFcs = true;
        } else if (a == "--long-frame") {
            o.longFrame = true;
        } else if (a == "--wrong-port") {
            o.wrongPort = true;
        } else if (a == "--ping-client") {
            o.pingClient = true;
        } else if (a == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "ppp_peer: unknown option %s\n%s", a.c_str(), Usage);
            return 2;
        }
    }
    return Peer(o).Run();
}
