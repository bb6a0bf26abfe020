/*
 * Handles the IPv4 layer of the link for one local address. It builds UDP datagrams and ICMP echo
 * requests into link frames for a FrameSink. It checks received packets and answers echo requests.
 * It also keeps the ping state: a countdown that Tick lowers while the layer is up and that each
 * accepted packet resets at random, and a count of pings sent without a reply.
 */
#include "engine/link/ip.h"

#include <algorithm>
#include <vector>

namespace vx::link {

namespace {

constexpr uint8_t ProtocolIcmp = 1;
constexpr uint8_t ProtocolUdp = 17;
constexpr size_t HeaderBytes = 20;
constexpr size_t MaxTotalLength = 1500;
constexpr uint8_t EchoReply = 0;
constexpr uint8_t EchoRequest = 8;

// Adds 16-bit words without folding. An odd last byte counts as the high byte of a word whose low
// byte is 0.
uint32_t Sum(const uint8_t* p, size_t n, uint32_t sum) {
    for (size_t i = 0; i + 1 < n; i += 2) {
        sum += Get16(p + i);
    }
    if ((n & 1) != 0) {
        sum += uint32_t(p[n - 1]) << 8;
    }
    return sum;
}

// Sums the source and destination addresses, which are the 8 bytes at offset 12, then adds the UDP
// protocol number and the UDP length.
uint32_t PseudoHeader(const uint8_t* ip, size_t udpLength) {
    uint32_t sum = Sum(ip + 12, 8, 0);
    return sum + ProtocolUdp + uint32_t(udpLength);
}

} // namespace

uint16_t InternetChecksum(const uint8_t* p, size_t n, uint32_t sum) {
    sum = Sum(p, n, sum);
    // Folds carries back in until the value fits in 16 bits. For data that already holds a correct
    // checksum, the result is 0.
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return uint16_t(~sum);
}

Ip::Ip(uint32_t seed)
    : fRandom(seed), fIdentification(RandomCounter()), fSequence(RandomCounter()) {}

uint16_t Ip::RandomCounter() {
    // Starting values lie between 0x3FFF and 0xBFFD inclusive.
    return uint16_t(0x3FFF + fRandom() % (0xBFFD - 0x3FFF + 1));
}

void Ip::Start(uint32_t local) {
    fLocal = local;
    fState = State::Up;
    fUnanswered = 0;
    // Starting up clears the count of unanswered pings and gives a full PingTicks before the next
    // one is due.
    fCountdown = PingTicks;
}

void Ip::Stop() {
    fState = State::Down;
}

void Ip::Tick() {
    if (fState == State::Up) {
        --fCountdown;
    } else {
        fCountdown = PingTicks;
    }
}

void Ip::SendPacket(uint8_t protocol, uint32_t destination, const uint8_t* body, size_t n,
                    FrameSink& sink) {
    // The leading byte is the compressed one-byte link protocol field, and the IP header follows
    // it.
    std::vector<uint8_t> frame(1 + HeaderBytes + n);
    frame[0] = uint8_t(ProtocolIp);
    uint8_t* ip = frame.data() + 1;
    // Version 4 with a 5-word header, TTL 64. All other header bytes stay 0 from the vector, so
    // the checksum field is 0 while it is computed.
    ip[0] = 0x45;
    Put16(ip + 2, uint16_t(HeaderBytes + n));
    Put16(ip + 4, fIdentification++);
    ip[8] = 64;
    ip[9] = protocol;
    Put32(ip + 12, fLocal);
    Put32(ip + 16, destination);
    Put16(ip + 10, InternetChecksum(ip, HeaderBytes));
    std::copy(body, body + n, ip + HeaderBytes);
    if (protocol == ProtocolUdp) {
        uint8_t* udp = ip + HeaderBytes;
        // A computed 0 is sent as 0xFFFF, because a zero UDP checksum field means that no checksum
        // was sent.
        uint16_t sum = InternetChecksum(udp, n, PseudoHeader(ip, n));
        Put16(udp + 6, sum == 0 ? 0xFFFF : sum);
    }
    sink.SendFrame(frame.data(), frame.size());
}

void Ip::SendDatagram(uint32_t destination, const uint8_t* payload, size_t n, FrameSink& sink) {
    std::vector<uint8_t> udp(8 + n);
    // Source and destination port are both ModulePort. The checksum field at offset 6 stays 0
    // until SendPacket fills it.
    Put16(udp.data(), ModulePort);
    Put16(udp.data() + 2, ModulePort);
    Put16(udp.data() + 4, uint16_t(8 + n));
    std::copy(payload, payload + n, udp.data() + 8);
    SendPacket(ProtocolUdp, destination, udp.data(), udp.size(), sink);
}

void Ip::SendPing(uint32_t target, FrameSink& sink) {
    uint8_t icmp[8 + PingDataBytes] = {EchoRequest, 0};
    Put16(icmp + 4, PingIdentifier);
    Put16(icmp + 6, ++fSequence);
    for (size_t i = 0; i < PingDataBytes; ++i) {
        // The data bytes run 'a' to 'w' for i 0 to 22 and then start again at 'a'.
        icmp[8 + i] = uint8_t(i < 23 ? 'a' + i : 'a' + (i - 23));
    }
    Put16(icmp + 2, InternetChecksum(icmp, sizeof icmp));
    SendPacket(ProtocolIcmp, target, icmp, sizeof icmp, sink);
    // Counts pings sent without a reply; a matching echo reply reports this count and clears it.
    ++fUnanswered;
}

Ip::Received Ip::Receive(uint16_t protocol, const uint8_t* info, size_t n, FrameSink& sink) {
    if (protocol != ProtocolIp) {
        return {};
    }
    Received r = Check(info, n, sink);
    if (r.result == IpAccepted) {
        // Any accepted packet moves the next ping to a random tick count below QuietTicks.
        fCountdown = int(fRandom() % QuietTicks);
    }
    return r;
}

Ip::Received Ip::Check(const uint8_t* p, size_t n, FrameSink& sink) {
    Received r;
    // The checks run in order and the first failure decides the result: header form, lengths,
    // header checksum, protocol, then the destination address.
    if (n < HeaderBytes || (p[0] >> 4) != 4 || size_t(p[0] & 0x0F) * 4 < HeaderBytes) {
        r.result = NotIpv4;
        return r;
    }
    const size_t headerLength = size_t(p[0] & 0x0F) * 4;
    const size_t total = Get16(p + 2);
    if (total < HeaderBytes || total > MaxTotalLength || total > n || headerLength > total) {
        r.result = BadTotalLength;
        return r;
    }
    if (InternetChecksum(p, headerLength) != 0) {
        r.result = BadChecksum;
        return r;
    }
    const uint8_t protocol = p[9];
    if (protocol != ProtocolUdp && protocol != ProtocolIcmp) {
        r.result = NotUdpOrIcmp;
        return r;
    }
    if (Get32(p + 16) != fLocal) {
        r.result = NotForUs;
        return r;
    }
    r.source = Get32(p + 12);
    r.identification = Get16(p + 4);
    const uint8_t* body = p + headerLength;
    const size_t bodyLength = total - headerLength;
    if (protocol == ProtocolIcmp) {
        if (bodyLength < 8) {
            r.result = BadTotalLength;
            return r;
        }
        if (InternetChecksum(body, bodyLength) != 0) {
            r.result = BadIcmpChecksum;
            return r;
        }
        if (body[0] == EchoReply) {
            // Only a reply to the most recent ping counts, because the sequence must equal the
            // current fSequence.
            if (body[1] != 0 || Get16(body + 4) != PingIdentifier || Get16(body + 6) != fSequence) {
                r.result = NotOurPing;
                return r;
            }
            r.kind = Kind::PingAnswered;
            r.pings = fUnanswered;
            fUnanswered = 0;
            r.result = IpAccepted;
            return r;
        }
        if (body[0] != EchoRequest) {
            r.result = NotEcho;
            return r;
        }
        // The reply keeps the request's identifier, sequence and data. Its checksum is zeroed and
        // then recomputed.
        std::vector<uint8_t> reply(body, body + bodyLength);
        reply[0] = EchoReply;
        Put16(reply.data() + 2, 0);
        Put16(reply.data() + 2, InternetChecksum(reply.data(), reply.size()));
        SendPacket(ProtocolIcmp, r.source, reply.data(), reply.size(), sink);
        r.kind = Kind::EchoAnswered;
        r.result = IpAccepted;
        return r;
    }
    // The UDP length must be at least 8 and fit within the IP body, so the subtraction of 8 below
    // cannot wrap. Example: a total of 48 with a 20-byte header leaves a body of 28, and a UDP
    // length of 28 gives a 20-byte payload.
    if (bodyLength < 8 || Get16(body + 4) < 8 || Get16(body + 4) > bodyLength) {
        r.result = BadTotalLength;
        return r;
    }
    const size_t udpLength = Get16(body + 4);
    // A zero checksum field skips verification.
    if (Get16(body + 6) != 0 &&
        InternetChecksum(body, udpLength, PseudoHeader(p, udpLength)) != 0) {
        r.result = BadChecksum;
        return r;
    }
    if (Get16(body) != ModulePort) {
        r.result = WrongSourcePort;
        return r;
    }
    if (udpLength - 8 >= MaxUdpPayload) {
        r.result = BadTotalLength;
        return r;
    }
    r.kind = Kind::Datagram;
    r.payload = body + 8;
    r.length = udpLength - 8;
    r.result = IpAccepted;
    return r;
}

} // namespace vx::link
