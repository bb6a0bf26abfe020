/*
 * Tests the link framing code: the FCS-16 helpers, byte escaping under an escape map, the
 * flag-delimited Decoder fed one byte at a time, and the header parsing in SplitFrame. SlowFcs is
 * a bitwise reference that the table-driven Fcs16 must match. FeedAll drives a Decoder over a
 * whole wire buffer and keeps each event, plus a copy of the collected bytes for Frame and BadFcs.
 */
#include "engine/link/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vx::link;

// Bit by bit, independent of the table in the framing code.
uint16_t SlowFcs(const Bytes& data) {
    // Starts at 0xFFFF and shifts out the low bit first with the reflected polynomial 0x8408.
    // There is no final complement, so callers invert the result themselves, as the check-value
    // test does.
    uint16_t fcs = 0xFFFF;
    for (uint8_t b : data) {
        fcs ^= b;
        for (int i = 0; i < 8; ++i) {
            fcs = (fcs & 1) != 0 ? uint16_t((fcs >> 1) ^ 0x8408) : uint16_t(fcs >> 1);
        }
    }
    return fcs;
}

struct Fed {
    std::vector<Decoder::Event> events;
    std::vector<Bytes> frames; // Frame and BadFcs events: the collected bytes
};

Fed FeedAll(Decoder& decoder, const Bytes& wire) {
    Fed fed;
    for (uint8_t b : wire) {
        const Decoder::Event e = decoder.Feed(b);
        if (e == Decoder::Event::None) {
            continue;
        }
        fed.events.push_back(e);
        if (e != Decoder::Event::TooLong) {
            // Copied as the event fires, from the decoder's current buffer. TooLong adds no entry,
            // so frames can be shorter than events.
            fed.frames.emplace_back(decoder.Data(), decoder.Data() + decoder.Collected());
        }
    }
    return fed;
}

TEST(LinkFraming, FcsMatchesCheckValueAndGoodResidue) {
    const std::string check = "123456789";
    const Bytes data(check.begin(), check.end());
    // The complemented FCS of the ASCII digits 1 to 9 must equal the standard check value 0x906E.
    EXPECT_EQ(uint16_t(~Fcs16(FcsInitial, data.data(), data.size())), 0x906E);
    EXPECT_EQ(Fcs16(FcsInitial, data.data(), data.size()), SlowFcs(data));
    const Bytes framed = WithFcs(data.data(), data.size());
    ASSERT_EQ(framed.size(), data.size() + 2);
    // WithFcs appends the complemented FCS low byte first, so 0x906E lands as 0x6E then 0x90.
    EXPECT_EQ(framed[9], 0x6E);
    EXPECT_EQ(framed[10], 0x90);
    // The FCS run over the data plus its own FCS yields the fixed FcsGood residue.
    EXPECT_EQ(Fcs16(FcsInitial, framed.data(), framed.size()), FcsGood);
}

TEST(LinkFraming, EscapeMapDecidesWhichControlCharactersAreEscaped) {
    const Bytes frame{0x00, 0x0A, 0x0D, 0x11, 0x7E, 0x7D, 0x20, 0xFF};
    EscapeMap all;
    // A default map escapes every control byte as 0x7D followed by the byte XOR 0x20 (0x0A becomes
    // 0x7D 0x2A). 0x7E and 0x7D are escaped too, while 0x20 and 0xFF pass, and flags open and
    // close the output.
    EXPECT_EQ(Escape(frame.data(), frame.size(), all),
              (Bytes{0x7E, 0x7D, 0x20, 0x7D, 0x2A, 0x7D, 0x2D, 0x7D, 0x31, 0x7D, 0x5E, 0x7D, 0x5D,
                     0x20, 0xFF, 0x7E}));
    EscapeMap some;
    // Bits 10 and 13 are set, so of the control bytes only 0x0A and 0x0D are escaped. 0x00 and
    // 0x11 now pass unchanged, while 0x7E and 0x7D stay escaped.
    some.SetAccm(0x00002400);
    EXPECT_EQ(Escape(frame.data(), frame.size(), some),
              (Bytes{0x7E, 0x00, 0x7D, 0x2A, 0x7D, 0x2D, 0x11, 0x7D, 0x5E, 0x7D, 0x5D, 0x20, 0xFF,
                     0x7E}));
}

TEST(LinkFraming, DecoderRoundTripsFramesThatShareFlags) {
    EscapeMap map;
    map.SetAccm(0);
    const Bytes a{0xFF, 0x03, 0xC0, 0x21, 0x7E, 0x7D, 0x00, 0x13};
    const Bytes b{0x21, 0x45, 0x00};
    Bytes wire = Escape(WithFcs(a.data(), a.size()).data(), a.size() + 2, map);
    Bytes second = Escape(WithFcs(b.data(), b.size()).data(), b.size() + 2, map);
    // The closing flag of the first frame is the opening flag of the second.
    wire.insert(wire.end(), second.begin() + 1, second.end());
    // Line noise before the first flag is skipped.
    Bytes line{0x11, 0x22};
    line.insert(line.end(), wire.begin(), wire.end());
    Decoder decoder;
    const Fed fed = FeedAll(decoder, line);
    ASSERT_EQ(fed.events,
              (std::vector<Decoder::Event>{Decoder::Event::Frame, Decoder::Event::Frame}));
    // Delivered frames keep their 2 FCS bytes, hence the trim before comparing.
    EXPECT_EQ(Bytes(fed.frames[0].begin(), fed.frames[0].end() - 2), a);
    EXPECT_EQ(Bytes(fed.frames[1].begin(), fed.frames[1].end() - 2), b);
}

TEST(LinkFraming, WrongFcsIsReportedWithItsBytesAndNotDelivered) {
    const Bytes a{0x21, 0x45, 0x00, 0x01};
    Bytes framed = WithFcs(a.data(), a.size());
    framed.back() ^= 0x01;
    Decoder decoder;
    const Fed fed = FeedAll(decoder, Escape(framed.data(), framed.size(), EscapeMap()));
    ASSERT_EQ(fed.events, std::vector<Decoder::Event>{Decoder::Event::BadFcs});
    EXPECT_EQ(fed.frames[0], framed);
}

TEST(LinkFraming, OverlongFrameIsDroppedAndDecoderHuntsForTheNextFlag) {
    Decoder decoder;
    for (size_t dataBytes : {size_t(1497), size_t(1498)}) {
        const Bytes data(dataBytes, 0x41);
        const Bytes framed = WithFcs(data.data(), data.size());
        const Fed fed = FeedAll(decoder, Escape(framed.data(), framed.size(), EscapeMap()));
        if (dataBytes == 1497) {
            // 1499 bytes collected with the FCS: the largest frame taken.
            EXPECT_EQ(fed.events, std::vector<Decoder::Event>{Decoder::Event::Frame});
        } else {
            EXPECT_EQ(fed.events, std::vector<Decoder::Event>{Decoder::Event::TooLong});
        }
    }
    // After the drop the rest of the long frame is skipped up to its closing flag.
    const Bytes tail{0x41, 0x41, 0x7E};
    // The tail gives no event, and the small frame after it decodes, so the decoder is back in
    // step.
    EXPECT_TRUE(FeedAll(decoder, tail).events.empty());
    const Bytes small{0x21, 0x45};
    const Fed fed = FeedAll(decoder, Escape(WithFcs(small.data(), 2).data(), 4, EscapeMap()));
    EXPECT_EQ(fed.events, std::vector<Decoder::Event>{Decoder::Event::Frame});
}

TEST(LinkFraming, ShortRunsBetweenFlagsRestartTheFrame) {
    Decoder decoder;
    // A two-byte run between flags, and the empty runs between back-to-back flags, raise no event.
    // After the last flag the decoder is already inside a frame.
    EXPECT_TRUE(FeedAll(decoder, Bytes{0x7E, 0x01, 0x02, 0x7E, 0x7E, 0x7E}).events.empty());
    EXPECT_EQ(decoder.CurrentState(), Decoder::State::InFrame);
}

TEST(LinkFraming, SplitFrameAcceptsCompressedAndFullHeaders) {
    struct Case {
        Bytes frame;
        bool ok;
        uint16_t protocol;
        size_t infoLength;
    };
    // Address and control 0xFF 0x03 may be present or left out. A lone 0x21 reads as 0x0021, and
    // 0x00 0x21 is its full form. A wrong control byte, a truncated header and the protocol 0xC022
    // are refused.
    const Case cases[] = {
        {{0xFF, 0x03, 0xC0, 0x21, 0x01}, true, 0xC021, 1},
        {{0xC0, 0x21, 0x01, 0x02}, true, 0xC021, 2},
        {{0x21, 0x45}, true, 0x0021, 1},
        {{0xFF, 0x03, 0x21}, true, 0x0021, 0},
        {{0x00, 0x21, 0x45}, true, 0x0021, 1},
        {{0xFF, 0x05, 0x21}, false, 0, 0},
        {{0xFF}, false, 0, 0},
        {{0xC0, 0x22}, false, 0, 0},
        {{0xC0}, false, 0, 0},
        {{0xFF, 0x03}, false, 0, 0},
    };
    for (const Case& c : cases) {
        FrameView view;
        EXPECT_EQ(SplitFrame(c.frame.data(), c.frame.size(), view), c.ok);
        if (c.ok) {
            EXPECT_EQ(view.protocol, c.protocol);
            EXPECT_EQ(view.length, c.infoLength);
        }
    }
}

} // namespace
