/*
 * Checks TOrv_RTU's framing helpers against small independent models: a CRC-16 with polynomial
 * 0xA001, the RS frame written by MakeQuillRS and read by ReadQuillRS, the UDP datagram written by
 * MakeQuillUDP and read by ReadQuillUDP, and text and number conversions. ModelCrc and ModelRS
 * rebuild an RS frame from its parts, so library output is compared with a separate derivation
 * rather than with itself. ReadRS hands the reader a buffer of exactly the received size. Refused
 * input must leave the destination's fill bytes untouched.
 */
#include "common/framing/rtu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The one payload that MakeQuillRS marks with flag 0. FlagMarksOnlyTheExactLinkStartRequest shows
// that any change to it gives flag 1.
const Bytes kLinkStart = {0x42, 0x63, 0x83, 0x62, 0x63, 0x81, 0x50, 0xCF, 0x63};

// Sizes the buffer for the worst case from MaxRSFrame, then shrinks it to the length MakeQuillRS
// returns.
Bytes MakeRS(const Bytes& payload) {
    TOrv_RTU rtu;
    Bytes frame(TOrv_RTU::MaxRSFrame(payload.size()));
    frame.resize(rtu.MakeQuillRS(frame.data(), payload.data(), uint16_t(payload.size())));
    return frame;
}

// Reads from a buffer of exactly the received size, so a read past it trips the sanitizer.
int ReadRS(const Bytes& frame, Bytes& out) {
    TOrv_RTU rtu;
    const Bytes exact(frame);
    // out.size() is passed as the destination capacity, so a caller sets the limit by sizing out.
    return rtu.ReadQuillRS(out.data(), exact.data(), uint16_t(exact.size()), out.size());
}

// Independent model of the RS frame: logical bytes, bitwise CRC, then stuffing.
uint16_t ModelCrc(const Bytes& bytes, uint16_t crc) {
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        }
    }
    return crc;
}

Bytes ModelRS(const Bytes& payload, uint8_t flag) {
    // Logical header: type 0x27, flag, then the length high byte first. A 3-byte payload with flag
    // 1 gives 27 01 00 03.
    Bytes logical = {0x27, flag, uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    logical.insert(logical.end(), payload.begin(), payload.end());
    const uint16_t crc = ModelCrc(logical, 0xFFFF);
    // The CRC covers header and payload and is appended low byte first.
    logical.push_back(uint8_t(crc));
    logical.push_back(uint8_t(crc >> 8));
    Bytes frame = {0x7C};
    // Every logical byte, CRC included, is stuffed; only the leading 0x7C goes out raw. For
    // example 0x7C becomes 5E 5C.
    for (uint8_t b : logical) {
        if (b == 0x2B || b == 0x5E || b == 0x7C) {
            frame.push_back(0x5E);
            frame.push_back(uint8_t(b ^ 0x20));
        } else {
            frame.push_back(b);
        }
    }
    return frame;
}

// On a fresh object the buffer form of CountCRC gives 0x4B37, and Crc() holds the same result
// afterwards. Feeding the same digits byte by byte after SetCrc(0xFFFF) must reach the same state.
// CountQuillCRC uses the start value it is given, checked here against the model with 0x0123.
TEST(RtuCrc, ModbusCheckValueAndStartValue) {
    TOrv_RTU rtu;
    const std::string digits = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(digits.data());
    EXPECT_EQ(rtu.CountCRC(p, 9), 0x4B37);
    EXPECT_EQ(rtu.Crc(), 0x4B37);
    EXPECT_EQ(rtu.CountQuillCRC(p, 9, 0xFFFF), 0x4B37);
    EXPECT_EQ(rtu.CountQuillCRC(p, 9, 0x0123), ModelCrc(Bytes(p, p + 9), 0x0123));

    rtu.SetCrc(0xFFFF);
    for (char c : digits) {
        rtu.CountCRC(uint8_t(c));
    }
    EXPECT_EQ(rtu.Crc(), 0x4B37);
}

// In the first frame, 7C starts, 27 is the type, 01 the flag and 00 03 the length; the three
// payload bytes follow, then the CRC low and high bytes. None of its bytes needs stuffing.
TEST(RtuRs, FrameExamples) {
    EXPECT_EQ(MakeRS({0x71, 0x01, 0x0E}),
              (Bytes{0x7C, 0x27, 0x01, 0x00, 0x03, 0x71, 0x01, 0x0E, 0x9D, 0xD8}));
    EXPECT_EQ(MakeRS(kLinkStart), (Bytes{0x7C, 0x27, 0x00, 0x00, 0x09, 0x42, 0x63, 0x83, 0x62, 0x63,
                                         0x81, 0x50, 0xCF, 0x63, 0x8A, 0x0B}));

    Bytes out(64);
    ASSERT_EQ(ReadRS(MakeRS(kLinkStart), out), 9);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 9), kLinkStart);
}

// Index 2 is the flag, since the start and type bytes are never stuffed. A changed last byte, one
// byte more, one byte less and an empty payload all give flag 1.
TEST(RtuRs, FlagMarksOnlyTheExactLinkStartRequest) {
    Bytes changed = kLinkStart;
    changed[8] ^= 1;
    Bytes longer = kLinkStart;
    longer.push_back(0x00);
    const Bytes shorter(kLinkStart.begin(), kLinkStart.end() - 1);
    EXPECT_EQ(MakeRS(kLinkStart)[2], 0);
    EXPECT_EQ(MakeRS(changed)[2], 1);
    EXPECT_EQ(MakeRS(longer)[2], 1);
    EXPECT_EQ(MakeRS(shorter)[2], 1);
    EXPECT_EQ(MakeRS({})[2], 1);
}

// A three-byte payload whose CRC byte at `crcIndex` (0 low, 1 high) equals `value`.
Bytes PayloadWithCrcByte(int crcIndex, uint8_t value) {
    for (uint32_t seed = 0; seed < 0x10000; ++seed) {
        const Bytes payload = {uint8_t(seed >> 8), uint8_t(seed), 0x11};
        Bytes logical = {0x27, 0x01, 0x00, 0x03};
        logical.insert(logical.end(), payload.begin(), payload.end());
        const uint16_t crc = ModelCrc(logical, 0xFFFF);
        if (uint8_t(crcIndex == 0 ? crc : crc >> 8) == value) {
            return payload;
        }
    }
    return {};
}

// Each special value is placed in the payload middle and edges, in the length low byte, in the
// length high byte and in each CRC byte. For example, Bytes(0x2B, 0xA5) is 43 bytes of 0xA5, and
// Bytes(0x2B << 8, 0x2B) is 11008 bytes. Each frame must equal the model, fit MaxRSFrame and
// decode back to its payload.
TEST(RtuRs, StuffsEverySpecialValueWhereverItStands) {
    struct Case {
        const char* where;
        Bytes payload;
    };
    std::vector<Case> cases;
    for (uint8_t special : {0x2B, 0x5E, 0x7C}) {
        cases.push_back({"payload", {0x01, special, special, 0x02}});
        cases.push_back({"payload edges", {special, 0x00, special}});
        cases.push_back({"length low", Bytes(special, 0xA5)});
        cases.push_back({"length high", Bytes(size_t(special) << 8, special)});
        cases.push_back({"crc low", PayloadWithCrcByte(0, special)});
        cases.push_back({"crc high", PayloadWithCrcByte(1, special)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " size " + std::to_string(c.payload.size()));
        ASSERT_FALSE(c.payload.empty());
        const Bytes frame = MakeRS(c.payload);
        EXPECT_EQ(frame, ModelRS(c.payload, 1));
        EXPECT_LE(frame.size(), TOrv_RTU::MaxRSFrame(c.payload.size()));
        // Starts at 1 to skip the opening 0x7C. After an escape 0x5E the loop steps over the
        // escaped byte, which may be any value, and requires that one follows.
        for (size_t i = 1; i < frame.size(); ++i) {
            EXPECT_NE(frame[i], 0x7C) << i;
            EXPECT_NE(frame[i], 0x2B) << i;
            if (frame[i] == 0x5E) {
                ASSERT_LT(i + 1, frame.size());
                ++i;
            }
        }
        Bytes out(c.payload.size());
        ASSERT_EQ(ReadRS(frame, out), int(c.payload.size()));
        EXPECT_EQ(out, c.payload);
    }
}

// SetByte writes one or two wire bytes, GetByte consumes one or two, and each returns that count.
// Both feed the logical value, not the wire bytes, into the running CRC. 0x7D is not special and
// passes through as is.
TEST(RtuRs, ByteLevelStuffingAndDecoding) {
    TOrv_RTU rtu;
    uint8_t out[2] = {};
    const struct {
        uint8_t value;
        Bytes wire;
    } table[] = {{0x2B, {0x5E, 0x0B}}, {0x5E, {0x5E, 0x7E}}, {0x7C, {0x5E, 0x5C}}, {0x7D, {0x7D}}};
    for (const auto& row : table) {
        rtu.SetCrc(0xFFFF);
        ASSERT_EQ(rtu.SetByte(out, row.value), row.wire.size());
        EXPECT_EQ(Bytes(out, out + row.wire.size()), row.wire);
        EXPECT_EQ(rtu.Crc(), ModelCrc({row.value}, 0xFFFF));

        uint8_t decoded = 0;
        rtu.SetCrc(0xFFFF);
        EXPECT_EQ(rtu.GetByte(row.wire.data(), &decoded, row.wire.size()), row.wire.size());
        EXPECT_EQ(decoded, row.value);
        EXPECT_EQ(rtu.Crc(), ModelCrc({row.value}, 0xFFFF));
    }
    // An escape stands for the next byte XOR 0x20, whatever that byte is.
    uint8_t decoded = 0;
    const uint8_t odd[] = {0x5E, 0x41};
    EXPECT_EQ(rtu.GetByte(odd, &decoded, 2), 2);
    EXPECT_EQ(decoded, 0x61);
    // An escape with no following byte, and an empty input, both return 0 without touching the
    // CRC, so the 0x1234 survives both calls.
    rtu.SetCrc(0x1234);
    EXPECT_EQ(rtu.GetByte(odd, &decoded, 1), 0);
    EXPECT_EQ(rtu.GetByte(odd, nullptr, 0), 0);
    EXPECT_EQ(rtu.Crc(), 0x1234);
}

// Three outcomes. -2 marks a malformed frame: fewer than 7 bytes, a wrong start or type byte,
// fewer raw bytes than length + 7, or escapes that leave too few decoded bytes. 0 marks a
// well-formed frame that is refused: length above the destination, a CRC mismatch, a changed flag
// or an empty payload. A positive value is the payload length, and trailing bytes are ignored. The
// good frame is 3 + 7 = 10 bytes.
TEST(RtuRs, ReaderRefusals) {
    const Bytes good = MakeRS({0x71, 0x01, 0x0E});
    const Bytes stuffed = MakeRS({0x7C, 0x7C, 0x7C});
    // Flips bit 0x40 of one byte, for example 0x7C at index 0 becomes 0x3C.
    auto changed = [&](size_t index) {
        Bytes f = good;
        f[index] ^= 0x40;
        return f;
    };
    const struct {
        const char* name;
        Bytes frame;
        size_t outSize;
        int expected;
    } table[] = {
        {"six bytes", Bytes(good.begin(), good.begin() + 6), 16, -2},
        {"bad start", changed(0), 16, -2},
        {"bad type", changed(1), 16, -2},
        {"short of length + 7", Bytes(good.begin(), good.end() - 1), 16, -2},
        {"escape at the end", Bytes(stuffed.begin(), stuffed.begin() + 10), 16, -2},
        {"escapes past the count", Bytes(stuffed.begin(), stuffed.end() - 1), 16, -2},
        {"length above destination", good, 2, 0},
        {"changed payload", changed(6), 16, 0},
        {"changed crc low", changed(8), 16, 0},
        {"changed crc high", changed(9), 16, 0},
        {"changed flag", changed(2), 16, 0},
        {"empty payload", MakeRS({}), 16, 0},
        {"complete", good, 3, 3},
        {"trailing bytes",
         [&] {
             Bytes f = good;
             f.push_back(0x7C);
             return f;
         }(),
         16, 3},
    };
    // In the frame of three 0x7C bytes each is sent as 5E 5C, so index 9 is the third escape.
    // Cutting at 10 bytes leaves it with nothing after it.
    ASSERT_EQ(stuffed[9], 0x5E);
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Bytes out(row.outSize, 0xEE);
        EXPECT_EQ(ReadRS(row.frame, out), row.expected);
        // A refused frame must not write into the destination, so the 0xEE fill stays.
        if (row.expected <= 0) {
            EXPECT_EQ(out, Bytes(row.outSize, 0xEE));
        }
    }
}

// Source and destination are the same buffer, and the payload must end up at its start. Half of
// the payload bytes are special values, so the input is longer than the output.
TEST(RtuRs, DecodesInPlace) {
    const Bytes payload = {0x5E, 0x7C, 0x2B, 0x00, 0x5E, 0xFF};
    Bytes frame = MakeRS(payload);
    TOrv_RTU rtu;
    ASSERT_EQ(rtu.ReadQuillRS(frame.data(), frame.data(), uint16_t(frame.size()), frame.size()),
              int(payload.size()));
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + long(payload.size())), payload);
}

// With zero bytes as payload, 32762 bytes are still framed to the model's length. One byte more is
// refused with 0 even though the buffer has the MaxRSFrame size.
TEST(RtuRs, RefusesPayloadsWhoseFrameCountCannotBeAWord) {
    TOrv_RTU rtu;
    const Bytes payload(32763, 0x00);
    Bytes frame(TOrv_RTU::MaxRSFrame(payload.size()));
    EXPECT_EQ(rtu.MakeQuillRS(frame.data(), payload.data(), uint16_t(payload.size())), 0);
    EXPECT_EQ(rtu.MakeQuillRS(frame.data(), payload.data(), 32762),
              ModelRS(Bytes(32762, 0x00), 1).size());
}

// Writes each field big-endian at its byte offset: destination at 0, source at 4, id at 8, kind at
// 10, length at 12. Bytes 14 and 15 stay zero for MakeQuillUDP to fill.
_qhdr_UDP Header(uint32_t dst, uint32_t src, uint16_t id, uint16_t kind, uint16_t length) {
    TOrv_RTU rtu;
    _qhdr_UDP h{};
    auto* b = reinterpret_cast<uint8_t*>(&h);
    rtu.InvertDW(b + 0, &dst, true);
    rtu.InvertDW(b + 4, &src, true);
    rtu.InvertW(b + 8, &id, true);
    rtu.InvertW(b + 10, &kind, true);
    rtu.InvertW(b + 12, &length, true);
    return h;
}

// The datagram is a 16-byte header followed by the 3-byte payload. MakeQuillUDP puts the checksum
// at bytes 14–15 and also stores it back into h.Crc, which is read back here. ReadQuillUDP returns
// the payload length and a header identical to h.
TEST(RtuUdp, HeaderExampleAndRoundTrip) {
    TOrv_RTU rtu;
    _qhdr_UDP h = Header(0xC0A8010A, 0, 0x0123, 1, 3);
    const Bytes payload = {0x71, 0x01, 0x0E};
    Bytes datagram(19);
    ASSERT_EQ(rtu.MakeQuillUDP(datagram.data(), payload.data(), &h), 19);
    EXPECT_EQ(datagram, (Bytes{0xC0, 0xA8, 0x01, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x01, 0x23, 0x00,
                               0x01, 0x00, 0x03, 0x87, 0x76, 0x71, 0x01, 0x0E}));
    uint16_t crc = 0;
    rtu.InvertW(reinterpret_cast<uint8_t*>(&h.Crc), &crc, false);
    EXPECT_EQ(crc, 0x8776);

    _qhdr_UDP read{};
    Bytes out(3);
    ASSERT_EQ(rtu.ReadQuillUDP(out.data(), datagram.data(), &read, datagram.size(), out.size()), 3);
    EXPECT_EQ(out, payload);
    EXPECT_EQ(std::memcmp(&read, &h, sizeof h), 0);
}

// The checksum covers the header only. Headers that differ just in id get different checksum
// bytes. A flipped payload byte is still accepted, but flipping any header byte, checksum bytes
// included, makes the read return -1.
TEST(RtuUdp, ChecksumCoversHeaderOnly) {
    TOrv_RTU rtu;
    const Bytes payload = {1, 2, 3};
    _qhdr_UDP a = Header(0x0A000001, 0x0A000002, 0x0001, 1, 3);
    _qhdr_UDP b = Header(0x0A000001, 0x0A000002, 0x0002, 1, 3);
    Bytes da(19), db(19);
    rtu.MakeQuillUDP(da.data(), payload.data(), &a);
    rtu.MakeQuillUDP(db.data(), payload.data(), &b);
    EXPECT_NE(Bytes(da.begin() + 14, da.begin() + 16), Bytes(db.begin() + 14, db.begin() + 16));

    _qhdr_UDP h{};
    Bytes out(3);
    da[18] ^= 0xFF; // payload: not covered
    EXPECT_EQ(rtu.ReadQuillUDP(out.data(), da.data(), &h, da.size(), out.size()), 3);
    EXPECT_EQ(out[2], 3 ^ 0xFF);
    for (size_t i : {0u, 5u, 9u, 11u, 14u, 15u}) {
        Bytes d = db;
        d[i] ^= 0x01;
        EXPECT_EQ(rtu.ReadQuillUDP(out.data(), d.data(), &h, d.size(), out.size()), -1) << i;
    }
}

// A 16-byte header plus 10 payload bytes gives 26. A datagram shorter than header plus declared
// length, or a declared length above the destination, returns -1 and leaves the destination alone.
// Extra destination room is fine.
TEST(RtuUdp, ReaderRefusesShortDatagramsAndOversizeLength) {
    TOrv_RTU rtu;
    const Bytes payload(10, 0x42);
    _qhdr_UDP h = Header(1, 2, 3, 1, 10);
    Bytes datagram(26);
    rtu.MakeQuillUDP(datagram.data(), payload.data(), &h);
    const struct {
        const char* name;
        size_t received;
        size_t destination;
        int expected;
    } table[] = {
        {"no header", 15, 64, -1},      {"header only", 16, 64, -1},
        {"one byte short", 25, 64, -1}, {"length above destination", 26, 9, -1},
        {"exact", 26, 10, 10},          {"longer datagram", 26, 64, 10},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const Bytes exact(datagram.begin(), datagram.begin() + long(row.received));
        Bytes out(row.destination, 0xEE);
        _qhdr_UDP read{};
        EXPECT_EQ(rtu.ReadQuillUDP(out.data(), exact.data(), &read, exact.size(), out.size()),
                  row.expected);
        if (row.expected < 0) {
            EXPECT_EQ(out, Bytes(row.destination, 0xEE));
        }
    }
}

TEST(RtuConversions, GetIP) {
    const struct {
        const char* text;
        bool valid;
        uint32_t value;
    } table[] = {
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"192.168.1.10", true, 0xC0A8010A},
        {"010.001.000.009", true, 0x0A010009},
        {"256.1.1.1", false, 0},
        {"1.2.3.256", false, 0},
        {"4294967296.1.1.1", false, 0},
        {"1.2.3", false, 0},
        {"1..2.3", false, 0},
        {".1.2.3", false, 0},
        {"1.2.3.", false, 0},
        {"1.2.3.4.", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.a", false, 0},
        {"1.2.3.4 ", false, 0},
        {"", false, 0},
        {"0000000000000000000000001.2.3.4", true, 0x01020304},
        {"0000000000000000000000001.2.3.45", false, 0},
    };
    TOrv_RTU rtu;
    for (const auto& row : table) {
        uint32_t ip = 0xDEADBEEF;
        EXPECT_EQ(rtu.GetIP(row.text, &ip), row.valid) << row.text;
        EXPECT_EQ(ip, row.value) << row.text;
    }
    uint32_t ip = 7;
    // A null text or a null result pointer is refused.
    EXPECT_FALSE(rtu.GetIP(nullptr, &ip));
    EXPECT_FALSE(rtu.GetIP("1.2.3.4", nullptr));
}

TEST(RtuConversions, SetIPHexDecComma) {
    TOrv_RTU rtu;
    char text[16];
    for (uint32_t ip : {0xC0A8010Au, 0xFFFFFFFFu, 0u}) {
        rtu.SetIP(text, &ip);
        uint32_t back = 1;
        EXPECT_TRUE(rtu.GetIP(text, &back)) << text;
        EXPECT_EQ(back, ip);
    }
    const uint32_t sample = 0xC0A8010A;
    rtu.SetIP(text, &sample);
    EXPECT_STREQ(text, "192.168.1.10");

    // Hex turns the low four bits into an uppercase digit, so 0xF3 gives '3'.
    EXPECT_EQ(rtu.Hex(0x0A), 'A');
    EXPECT_EQ(rtu.Hex(char(0xF3)), '3');
    EXPECT_EQ(rtu.Hex('0'), '0'); // 0x30: low four bits 0

    // FromHex and FromDec read exactly n characters, and a non-digit counts as 0: "1g" gives 0x10
    // and "1x3" gives 103. With n past the text, zeros shift in, so "12" read as 4 digits gives
    // 1200.
    EXPECT_EQ(rtu.FromHex("1f", 2), 31u);
    EXPECT_EQ(rtu.FromHex("1g", 2), 16u);
    EXPECT_EQ(rtu.FromHex("FFff", 4), 0xFFFFu);
    EXPECT_EQ(rtu.FromHex("1f", 1), 1u);
    EXPECT_EQ(rtu.FromHex("1", 3), 0x100u); // past the end: zeros shift in
    EXPECT_EQ(rtu.FromDec("123", 3), 123u);
    EXPECT_EQ(rtu.FromDec("1x3", 3), 103u);
    EXPECT_EQ(rtu.FromDec("12", 4), 1200u);

    // Comma returns the text after the n-th separator, and an empty field counts ("a,bb,,c" at 3
    // gives "c"). Too large an n gives an empty string, and n = 0 returns the pointer it was
    // given.
    const char* csv = "a,bb,,c";
    EXPECT_STREQ(rtu.Comma(csv, ',', 1), "bb,,c");
    EXPECT_STREQ(rtu.Comma(csv, ',', 3), "c");
    EXPECT_STREQ(rtu.Comma(csv, ',', 9), "");
    EXPECT_EQ(rtu.Comma(csv, ',', 0), csv);
}

// true converts value to big-endian bytes, false converts bytes back to the value.
TEST(RtuConversions, InvertWordsAreBigEndian) {
    TOrv_RTU rtu;
    uint8_t b[4] = {};
    uint16_t w = 0xA1B2;
    rtu.InvertW(b, &w, true);
    EXPECT_EQ(b[0], 0xA1);
    EXPECT_EQ(b[1], 0xB2);
    w = 0;
    rtu.InvertW(b, &w, false);
    EXPECT_EQ(w, 0xA1B2);

    uint32_t l = 0xC0A8010A;
    rtu.InvertDW(b, &l, true);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{0xC0, 0xA8, 0x01, 0x0A}));
    l = 0;
    rtu.InvertDW(b, &l, false);
    EXPECT_EQ(l, 0xC0A8010Au);
}

} // namespace
