/*
 * Tests the Ip layer: what it accepts from a received IPv4 frame, the result code of each
 * rejection, and the UDP, echo-reply and ping packets it sends. Packet, Udp and Icmp build
 * big-endian packets with correct checksums, which each case then breaks in one place. Checksum
 * both fills those fields and verifies sent packets by summing to 0. The fixture starts the layer
 * with Local and records outgoing frames, each of which begins with one protocol byte before the
 * IPv4 header.
 */
#include "engine/link/ip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "frame_recorder.h"

namespace {

using namespace vx::link;

// Addresses as host-order integers: Local is ours after Start, and Module is the sender of
// accepted datagrams.
constexpr uint32_t Local = 0x0A000007;
constexpr uint32_t Peer = 0x0A000001;
constexpr uint32_t Module = 0xC0A80102;

// Sums 16-bit big-endian words from `from`, with an odd last byte counted as a high byte, folds
// the carries and returns the complement. Over bytes that already hold a correct checksum the
// result is 0. `sum` seeds the pseudo-header.
uint16_t Checksum(const Bytes& b, size_t from, size_t n, uint32_t sum = 0) {
    for (size_t i = 0; i < n; ++i) {
        sum += (i % 2 == 0) ? uint32_t(b[from + i]) << 8 : b[from + i];
    }
    while (sum > 0xFFFF) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return uint16_t(~sum);
}

void Put(Bytes& b, size_t at, uint32_t v, int bytes) {
    // Writes big-endian, with the low byte of v going to the last position: Put(b, 2, 0x1234, 2)
    // writes 0x12, then 0x34.
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) {
        b[at + size_t(i)] = uint8_t(v);
    }
}

// IPv4 packet around `body` with correct checksums (UDP checksum when `udpChecksum`).
Bytes Packet(uint8_t protocol, uint32_t source, uint32_t destination, Bytes body,
             bool udpChecksum = true) {
    Bytes p(20 + body.size());
    std::copy(body.begin(), body.end(), p.begin() + 20);
    // 0x45 is version 4 with a 20-byte header. The header checksum is computed last, over a field
    // that is still zero.
    p[0] = 0x45;
    Put(p, 2, uint32_t(20 + body.size()), 2);
    Put(p, 4, 0x1234, 2);
    p[8] = 64;
    p[9] = protocol;
    Put(p, 12, source, 4);
    Put(p, 16, destination, 4);
    Put(p, 10, Checksum(p, 0, 20), 2);
    if (protocol == 17 && udpChecksum) {
        // The UDP pseudo-header sum is both address halves, protocol 17 and the UDP length. The
        // checksum goes at offset 26, six bytes into UDP. Without udpChecksum the field stays 0.
        uint32_t pseudo = (source >> 16) + (source & 0xFFFF) + (destination >> 16) +
                          (destination & 0xFFFF) + 17 + uint32_t(body.size());
        Put(p, 26, Checksum(p, 20, body.size(), pseudo), 2);
    }
    if (protocol == 1) {
        Put(p, 22, Checksum(p, 20, body.size()), 2);
    }
    return p;
}

Bytes Udp(uint16_t sourcePort, const std::string& payload) {
    Bytes u(8 + payload.size());
    Put(u, 0, sourcePort, 2);
    Put(u, 2, ModulePort, 2);
    Put(u, 4, uint32_t(8 + payload.size()), 2);
    std::copy(payload.begin(), payload.end(), u.begin() + 8);
    return u;
}

Bytes Icmp(uint8_t type, uint16_t id, uint16_t sequence) {
    // Eight header bytes (type, code, checksum, id, sequence), then three data bytes, 11 in all.
    Bytes i{type, 0, 0, 0, 0, 0, 0, 0, 'x', 'y', 'z'};
    Put(i, 4, id, 2);
    Put(i, 6, sequence, 2);
    return i;
}

class IpTest : public ::testing::Test {
protected:
    Ip ip{12345};
    FrameRecorder out;

    void SetUp() override { ip.Start(Local); }
    Ip::Received Receive(const Bytes& packet, uint16_t protocol = ProtocolIp) {
        return ip.Receive(protocol, packet.data(), packet.size(), out);
    }
};

TEST_F(IpTest, DeliversUdpFromTheModulePortWithOrWithoutChecksum) {
    for (bool withChecksum : {true, false}) {
        // The delivered payload points into the received frame, which must outlive it.
        const Bytes packet = Packet(17, Module, Local, Udp(7110, "abc"), withChecksum);
        const Ip::Received r = Receive(packet);
        EXPECT_EQ(r.result, IpAccepted);
        ASSERT_EQ(r.kind, Ip::Kind::Datagram);
        EXPECT_EQ(std::string(r.payload, r.payload + r.length), "abc");
        EXPECT_EQ(r.source, Module);
        EXPECT_EQ(r.identification, 0x1234);
    }
}

TEST_F(IpTest, EveryCheckGivesItsResultCode) {
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        uint16_t protocol;
        int result;
    };
    const Case cases[] = {
        {"LCP frame",
         [] {
             return Bytes{1, 2, 3, 4};
         },
         ProtocolLcp, NotIp},
        {"IPv6 version",
         [] {
             auto p = Packet(17, Module, Local, Udp(7110, "a"));
             // Version 6 with the same header length. The 0x44 case below keeps version 4 but
             // claims a 16-byte header.
             p[0] = 0x65;
             return p;
         },
         ProtocolIp, NotIpv4},
        {"header of 16 bytes",
         [] {
             auto p = Packet(17, Module, Local, Udp(7110, "a"));
             p[0] = 0x44;
             return p;
         },
         ProtocolIp, NotIpv4},
        {"short packet",
         [] {
             return Bytes{0x45, 0, 0};
         },
         ProtocolIp, NotIpv4},
        {"TCP", [] { return Packet(6, Module, Local, Bytes(20)); }, ProtocolIp, NotUdpOrIcmp},
        {"other destination", [] { return Packet(17, Module, Peer, Udp(7110, "a")); }, ProtocolIp,
         NotForUs},
        {"source port 7111", [] { return Packet(17, Module, Local, Udp(7111, "a")); }, ProtocolIp,
         WrongSourcePort},
        {"total length 19",
         [] {
             auto p = Packet(17, Module, Local, Udp(7110, "a"));
             Put(p, 2, 19, 2);
             return p;
         },
         ProtocolIp, BadTotalLength},
        {"total length past the frame",
         [] {
             auto p = Packet(17, Module, Local, Udp(7110, "a"));
             Put(p, 2, 200, 2);
             return p;
         },
         ProtocolIp, BadTotalLength},
        {"UDP length past the packet",
         [] {
             auto p = Packet(17, Module, Local, Udp(7110, "a"), false);
             // The packet is 29 bytes, 9 of them UDP, so a UDP length of 30 runs past it. The
             // checksum is left off so that only the length can fail.
             Put(p, 24, 30, 2);
             return p;
         },
         ProtocolIp, BadTotalLength},
        {"header checksum",
         [] {
             auto p = Packet(17, Module, Local, Udp(7110, "a"));
             p[10] ^= 1;
             return p;
         },
         ProtocolIp, BadChecksum},
        {"UDP checksum",
         [] {
             auto p = Packet(17, Module, Local, Udp(7110, "ab"));
             // With payload "ab" the packet is 30 bytes, and byte 29 is the last payload byte,
             // covered only by the UDP checksum.
             p[29] ^= 1;
             return p;
         },
         ProtocolIp, BadChecksum},
        {"ICMP checksum",
         [] {
             auto p = Packet(1, Peer, Local, Icmp(8, 1, 1));
             // Byte 30 is the last of the three ICMP data bytes.
             p[30] ^= 1;
             return p;
         },
         ProtocolIp, BadIcmpChecksum},
        {"foreign echo reply", [] { return Packet(1, Peer, Local, Icmp(0, 0x2001, 1)); },
         ProtocolIp, NotOurPing},
        {"unreachable", [] { return Packet(1, Peer, Local, Icmp(3, 0, 0)); }, ProtocolIp, NotEcho},
    };
    for (const Case& c : cases) {
        const Ip::Received r = Receive(c.make(), c.protocol);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.kind, Ip::Kind::Rejected) << c.what;
    }
    EXPECT_TRUE(out.frames.empty());
}

TEST_F(IpTest, SentDatagramCarriesPortsAddressesAndValidChecksums) {
    const std::string payload = "hello";
    ip.SendDatagram(Module, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), out);
    ip.SendDatagram(Module, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), out);
    ASSERT_EQ(out.frames.size(), 2u);
    const Bytes& f = out.frames[0];
    // One protocol byte, 20 of IP, 8 of UDP and the 5-byte payload.
    ASSERT_EQ(f.size(), 1u + 20 + 8 + 5);
    EXPECT_EQ(f[0], 0x21);
    const Bytes p(f.begin() + 1, f.end());
    EXPECT_EQ(p[0], 0x45);
    EXPECT_EQ(p[8], 64);
    EXPECT_EQ(p[9], 17);
    EXPECT_EQ(Checksum(p, 0, 20), 0);
    EXPECT_EQ((p[20] << 8 | p[21]), 7110);
    EXPECT_EQ((p[22] << 8 | p[23]), 7110);
    const uint32_t pseudo =
        (Local >> 16) + (Local & 0xFFFF) + (Module >> 16) + (Module & 0xFFFF) + 17 + 13;
    EXPECT_EQ(Checksum(p, 20, 13, pseudo), 0);
    const int id0 = p[4] << 8 | p[5];
    // Frame bytes 5 and 6 are p[4] and p[5] of the second packet, shifted by the leading protocol
    // byte.
    const int id1 = out.frames[1][5] << 8 | out.frames[1][6];
    // Identification rises by one per datagram and wraps at 65536. The first value falls between
    // 0x3FFF and 0xBFFD.
    EXPECT_EQ(id1, (id0 + 1) & 0xFFFF);
    EXPECT_GE(id0, 0x3FFF);
    EXPECT_LE(id0, 0xBFFD);
}

TEST_F(IpTest, EchoRequestIsAnsweredInANewPacket) {
    const Ip::Received r = Receive(Packet(1, Peer, Local, Icmp(8, 0x0777, 3)));
    EXPECT_EQ(r.kind, Ip::Kind::EchoAnswered);
    ASSERT_EQ(out.frames.size(), 1u);
    const Bytes p(out.frames[0].begin() + 1, out.frames[0].end());
    ASSERT_EQ(p.size(), 31u);
    EXPECT_EQ(p[9], 1);
    EXPECT_EQ(Checksum(p, 0, 20), 0);
    EXPECT_EQ(Checksum(p, 20, 11), 0);
    // Type 0 at p[20]. The id 0x0777, sequence 3 and data are copied from the request, and the
    // reply goes back to the requester.
    EXPECT_EQ(p[20], 0);
    EXPECT_EQ(Bytes(p.begin() + 24, p.end()), (Bytes{0x07, 0x77, 0, 3, 'x', 'y', 'z'}));
    EXPECT_EQ((uint32_t(p[16]) << 24 | p[17] << 16 | p[18] << 8 | p[19]), Peer);
}

TEST_F(IpTest, PingsCountUntilOurReplyComes) {
    ip.SendPing(Peer, out);
    ip.SendPing(Peer, out);
    EXPECT_EQ(ip.Unanswered(), 2);
    const Bytes p(out.frames[1].begin() + 1, out.frames[1].end());
    // 20 bytes of IP, 8 of ICMP and 32 data bytes, with the ICMP checksum over 40.
    ASSERT_EQ(p.size(), 60u);
    EXPECT_EQ(Checksum(p, 20, 40), 0);
    EXPECT_EQ(std::string(p.begin() + 28, p.end()), "abcdefghijklmnopqrstuvwabcdefghi");
    const uint16_t sequence = ip.PingSequence();
    // A reply one sequence behind the newest ping is refused. Only the newest sequence, with id
    // 0x2000, answers and clears both pings.
    EXPECT_EQ(Receive(Packet(1, Peer, Local, Icmp(0, 0x2000, uint16_t(sequence - 1)))).result,
              NotOurPing);
    const Ip::Received r = Receive(Packet(1, Peer, Local, Icmp(0, 0x2000, sequence)));
    EXPECT_EQ(r.kind, Ip::Kind::PingAnswered);
    EXPECT_EQ(r.pings, 2);
    EXPECT_EQ(ip.Unanswered(), 0);
}

TEST_F(IpTest, CountdownRunsOnlyWhileUpAndRestartsOnValidPackets) {
    // PingDue stays false across PingTicks + 1 checks, one before each tick, and turns true after
    // the last tick.
    for (int i = 0; i <= Ip::PingTicks; ++i) {
        EXPECT_FALSE(ip.PingDue());
        ip.Tick();
    }
    EXPECT_TRUE(ip.PingDue());
    Receive(Packet(17, Module, Local, Udp(7110, "a")));
    // A valid packet resets the countdown to a value from 0 up to below QuietTicks.
    EXPECT_GE(ip.Countdown(), 0);
    EXPECT_LT(ip.Countdown(), int(Ip::QuietTicks));
    ip.Stop();
    ip.Tick();
    // After Stop, a tick leaves the countdown at PingTicks instead of lowering it.
    EXPECT_EQ(ip.Countdown(), Ip::PingTicks);
}

} // namespace
