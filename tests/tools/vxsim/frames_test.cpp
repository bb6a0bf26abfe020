// The simulator's own frame codec against the published frame examples and the reader's
// handling of broken input on the serial line.
#include "tools/vxsim/rs_link.h"
#include "tools/vxsim/udp_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vx::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Feeds the bytes one at a time, as they would arrive on the line, and keeps only the calls that
// completed an event.
std::vector<RsEvent> FeedAll(RsReader& reader, const Bytes& bytes) {
    std::vector<RsEvent> events;
    for (const uint8_t b : bytes) {
        if (auto event = reader.Feed(b)) {
            events.push_back(std::move(*event));
        }
    }
    return events;
}

TEST(VxsimFrames, RsFramesMatchTheKnownBytes) {
    // The expected bytes show the layout: start marker 7C, type 27, flag, a two-byte big-endian
    // length (00 03), the payload, then two CRC bytes.
    EXPECT_EQ(BuildRsFrame(Bytes{0x71, 0x01, 0x0E}),
              (Bytes{0x7C, 0x27, 0x01, 0x00, 0x03, 0x71, 0x01, 0x0E, 0x9D, 0xD8}));
    // Link start: flag 0, CRC by the rule.
    EXPECT_EQ(BuildRsFrame(Bytes{0x42, 0x63, 0x83, 0x62, 0x63, 0x81, 0x50, 0xCF, 0x63}),
              (Bytes{0x7C, 0x27, 0x00, 0x00, 0x09, 0x42, 0x63, 0x83, 0x62, 0x63, 0x81, 0x50, 0xCF,
                     0x63, 0x8A, 0x0B}));
    // The same bytes with one changed, or one more, are an ordinary payload with flag 1.
    EXPECT_EQ(BuildRsFrame(Bytes{0x42, 0x63, 0x83, 0x62, 0x63, 0x81, 0x50, 0xCF, 0x64})[2], 1);
    // Only the exact link-start bytes get flag 0; changing the last byte or adding one gives flag
    // 1 at index 2.
    EXPECT_EQ(BuildRsFrame(Bytes{0x42, 0x63, 0x83, 0x62, 0x63, 0x81, 0x50, 0xCF, 0x63, 0})[2], 1);
}

TEST(VxsimFrames, SpecialBytesAreEscapedAndRestored) {
    const Bytes payload = {0x7C, 0x5E, 0x2B, 0x00, 0xFF, 0x5C, 0x7E, 0x0B};
    const Bytes frame = BuildRsFrame(payload);
    // Escaping leaves 7C only as the start marker. Each 7C, 5E or 2B becomes 5E followed by the
    // byte XOR 20: 7C gives 5E 5C, 5E gives 5E 7E, and 2B gives 5E 0B. 00 and FF pass unchanged,
    // as do payload bytes that already are 5C, 7E or 0B.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x7C), 1);
    EXPECT_EQ(Bytes(frame.begin() + 5, frame.begin() + 11),
              (Bytes{0x5E, 0x5C, 0x5E, 0x7E, 0x5E, 0x0B}));
    RsReader reader;
    const auto events = FeedAll(reader, frame);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].kind, RsEvent::Kind::Frame);
    EXPECT_EQ(events[0].payload, payload);

    // A length of 0x2B bytes is escaped as well.
    const Bytes longer(0x2B, 0x11);
    // The same reader is reused, so it must be back at rest after the first frame; with 0x2B
    // payload bytes, the low length byte itself needs escaping.
    const auto again = FeedAll(reader, BuildRsFrame(longer));
    ASSERT_EQ(again.size(), 1U);
    EXPECT_EQ(again[0].payload, longer);
}

TEST(VxsimFrames, ReaderRefusesBrokenFramesAndKeepsTheNextOne) {
    const Bytes good = BuildRsFrame(Bytes{0x71, 0x01, 0x0E});
    struct Case {
        const char* name;
        Bytes bytes;
        RsEvent::Kind kind;
    };
    Bytes changed = good;
    // Index 6 is the second payload byte, so the stored CRC no longer matches.
    changed[6] ^= 1;
    const std::vector<Case> cases = {
        {"changed payload byte", changed, RsEvent::Kind::BadCrc},
        {"corrupted CRC", BuildRsFrame(Bytes{0x71, 0x01, 0x0E}, true), RsEvent::Kind::BadCrc},
        {"cut short", Bytes(good.begin(), good.begin() + 6), RsEvent::Kind::Malformed},
        {"wrong type", Bytes{0x7C, 0x28, 0x01, 0x00, 0x00}, RsEvent::Kind::Malformed},
        {"flag 2", Bytes{0x7C, 0x27, 0x02, 0x00, 0x00}, RsEvent::Kind::Malformed},
        {"too long", Bytes{0x7C, 0x27, 0x01, 0x7F, 0xFF}, RsEvent::Kind::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RsReader reader;
        Bytes stream = {0x00, 0x41}; // noise before the first start marker is ignored
        stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
        stream.insert(stream.end(), good.begin(), good.end());
        const auto events = FeedAll(reader, stream);
        // There must be exactly two events: the broken input yields one (a cut-short frame is
        // closed by the next start marker), and the good frame after it still decodes.
        ASSERT_EQ(events.size(), 2U);
        EXPECT_EQ(events[0].kind, c.kind);
        EXPECT_EQ(events[1].kind, RsEvent::Kind::Frame);
        EXPECT_EQ(events[1].payload, (Bytes{0x71, 0x01, 0x0E}));
    }
}

TEST(VxsimFrames, UdpHeaderMatchesTheKnownBytesAndIsChecked) {
    UdpHeader header;
    header.dstAddr = 0xC0A8010A;
    header.id = 0x0123;
    header.kind = 1;
    const Bytes payload = {0x71, 0x01, 0x0E};
    const Bytes frame = BuildUdpFrame(header, payload);
    // The sixteen header bytes are the big-endian destination address, four zero source bytes, id
    // 0123, kind 0001, length 0003, and then the header CRC.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 16),
              (Bytes{0xC0, 0xA8, 0x01, 0x0A, 0, 0, 0, 0, 0x01, 0x23, 0x00, 0x01, 0x00, 0x03, 0x87,
                     0x76}));

    UdpHeader parsed;
    Bytes out;
    ASSERT_EQ(ParseUdpFrame(frame, parsed, out), UdpParse::Ok);
    EXPECT_EQ(out, payload);
    EXPECT_EQ(parsed.id, 0x0123);

    Bytes otherId = frame;
    // Changing the id's low byte breaks the CRC, so the id is covered by it.
    otherId[9] = 0x24;
    EXPECT_EQ(ParseUdpFrame(otherId, parsed, out), UdpParse::BadCrc);
    EXPECT_EQ(ParseUdpFrame(BuildUdpFrame(header, payload, true), parsed, out), UdpParse::BadCrc);
    // Fewer than 16 bytes gives TooShort; a payload one byte shorter or longer than the length
    // field says gives LengthMismatch.
    EXPECT_EQ(ParseUdpFrame(Bytes(frame.begin(), frame.begin() + 15), parsed, out),
              UdpParse::TooShort);
    EXPECT_EQ(ParseUdpFrame(Bytes(frame.begin(), frame.end() - 1), parsed, out),
              UdpParse::LengthMismatch);
    Bytes longer = frame;
    longer.push_back(0);
    EXPECT_EQ(ParseUdpFrame(longer, parsed, out), UdpParse::LengthMismatch);
}

} // namespace
} // namespace vx::sim
