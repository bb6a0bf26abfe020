/*
 * Tests the request layer of ModuleLink on both channels: the fixed layout of row and
 * end-of-program records, the error keys taken from a result's low byte, the scrambled access
 * payloads PrepareAccess builds from the identity replies, and the results SendRequest gives for
 * replies, refusals, silence and a closed channel. Each test builds a ScriptedModule and a Link,
 * whose ScriptedChannel answers from that module.
 */
#include "editor/operations/request_set.h"
#include "tests/editor/operations/channel_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vx::test {
namespace {

struct Link {
    // link is declared last, so host, fields and port already exist when its initializer hands
    // them over.
    explicit Link(int channel, ScriptedModule& module) : port(channel, module) {
        fields.channelIndex = channel;
        link.SetModule("10.1.2.3", module.password);
    }
    StateFields fields;
    RecordingHost host;
    ScriptedChannel port;
    ModuleLink link{host, fields.Pointers(), port};
};

TEST(RowRecord, RoundTripAndEndRecords) {
    EncodedRow row;
    row.line = 0x0102;
    row.function = 24;
    row.condition = 0x01000000;
    row.paramX = 0x02000010;
    row.paramY = 0xA0B0C0D0;
    row.result = 0x03000001;
    row.errorFlag = 0x08000012;
    const auto record = BuildRowRecord(row);
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 9),
              (Bytes{0x73, 0x01, 0x02, 0x00, 0x18, 0x01, 0x00, 0x00, 0x00}));
    EncodedRow back;
    ASSERT_TRUE(ParseRowRecord(record, back));
    EXPECT_EQ(back.paramY, 0xA0B0C0D0u);
    EXPECT_EQ(back.errorFlag, 0x08000012u);
    // A record cut to its first 24 bytes does not parse.
    EXPECT_FALSE(ParseRowRecord(std::span(record).first(24), back));

    const auto plain = EndOfProgram(2, false);
    const auto locked = EndOfProgram(2, true);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 9),
              (Bytes{0x73, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}));
    Bytes difference;
    // Collects the offsets where the locked end record differs; only bytes 5 to 8 may change, so
    // the row count and the 0xFF 0xFF bytes stay the same.
    for (size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] != locked[i]) {
            difference.push_back(uint8_t(i));
        }
    }
    EXPECT_EQ(difference, (Bytes{5, 6, 7, 8}));
}

TEST(ErrorKeys, LowByteOfTheResult) {
    // The result -235 (0x15 - 256) has low byte 0x15 and so gives ERR15; the other keys show the
    // low bytes of the named result constants the same way.
    EXPECT_EQ(ErrorKey(0x15 - 256), "ERR15");
    EXPECT_EQ(ErrorKey(kResultTimeout), "ERRFE");
    EXPECT_EQ(ErrorKey(kResultLost), "ERRFD");
    EXPECT_EQ(ErrorKey(kResultNoParameters), "ERRFC");
    EXPECT_EQ(ErrorKey(kResultAccessFailure), "ERR60");
    const Bytes many(120, 0xAB);
    // 120 bytes give only 300 characters after the prefix, so the text does not grow with every
    // byte.
    EXPECT_EQ(UnexpectedDataText(many).size(), std::string("unexpected data ").size() + 300);
}

// The password travels scrambled with the key from the module's three identity replies;
// the module recomputes it on its own and grants access only to the same bytes.
TEST(PrepareAccess, ScramblesWithTheIdentityOnBothChannels) {
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        ScriptedModule module;
        Link l(channel, module);
        const int16_t length = l.link.PrepareAccess(payload::kAccess);
        ASSERT_GE(length, 9);
        EXPECT_LE(length, 16);
        const Bytes expected = module.Expected();
        ASSERT_EQ(expected.size(), 6u);
        // Each of the four buffers carries its own prefix, then the same six scrambled bytes, then
        // zeros up to byte 64.
        for (auto [buffer, prefix] : {std::pair{ModuleLink::Access, Bytes{0x71, 0x00, 0x05}},
                                      std::pair{ModuleLink::Confirm, Bytes{0x71, 0x00, 0x06}},
                                      std::pair{ModuleLink::Stop, Bytes{0x71, 0x00, 0x07, 0x00}},
                                      std::pair{ModuleLink::Run, Bytes{0x71, 0x00, 0x07, 0x01}}}) {
            const uint8_t* p = l.link.Payload(buffer);
            EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), p));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p + prefix.size()));
            EXPECT_TRUE(std::all_of(p + prefix.size() + expected.size(), p + 64,
                                    [](uint8_t b) { return b == 0; }));
        }
    }
}

TEST(PrepareAccess, LengthOfALongPasswordIsCapped) {
    ScriptedModule module;
    module.password = std::string(40, 'x');
    // Eight fresh links give 35 each time, so a 40-character password always yields the same
    // capped length.
    for (int run = 0; run < 8; ++run) {
        Link l(0, module);
        EXPECT_EQ(l.link.PrepareAccess(payload::kAccess), 35);
    }
}

TEST(PrepareAccess, IdentityFaults) {
    struct Case {
        int channel;
        bool badShape;
        int16_t expected;
    };
    for (const Case& c : {Case{0, true, kResultNoParameters}, Case{1, true, kResultNoParameters},
                          Case{0, false, kResultTimeout}, Case{1, false, kResultTimeout}}) {
        // The trace label is 1, 11, 0 and 10 for the four cases.
        SCOPED_TRACE(c.channel * 10 + c.badShape);
        ScriptedModule module;
        // A badly shaped identity reply gives kResultNoParameters; a silent module gives
        // kResultTimeout.
        module.badIdentity = c.badShape;
        module.silent = !c.badShape;
        Link l(c.channel, module);
        EXPECT_EQ(l.link.PrepareAccess(payload::kAccess), c.expected);
    }
}

TEST(PrepareAccess, Channel1TakesIdentityRepliesInAnyOrder) {
    ScriptedModule module;
    Link l(1, module);
    l.port.reverse = true;
    EXPECT_GT(l.link.PrepareAccess(payload::kAccess), 0);
}

TEST(PrepareAccess, Channel1WithoutLinkOrSocketIsLost) {
    ScriptedModule module;
    Link l(1, module);
    l.fields.socketUdp = false;
    EXPECT_EQ(l.link.PrepareAccess(payload::kAccess), kResultLost);
}

TEST(SendRequest, ResultsOnBothChannels) {
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        ScriptedModule module;
        module.accessError = 0x15;
        Link l(channel, module);
        // With accessError 0x15 a break request still returns 3 while the access request returns
        // -235; silence then gives kResultTimeout and a closed channel kResultLost, checked in
        // this order on one link.
        EXPECT_EQ(l.link.SendRequest(payload::kBreak, true), 3);
        EXPECT_EQ(l.link.SendRequest(payload::kAccess, true), 0x15 - 256);
        module.silent = true;
        EXPECT_EQ(l.link.SendRequest(payload::kBreak, true), kResultTimeout);
        l.fields.channelOpen = false;
        EXPECT_EQ(l.link.SendRequest(payload::kBreak, true), kResultLost);
    }
}

TEST(SendRequest, Channel0FrameCarriesThePayload) {
    ScriptedModule module;
    Link l(0, module);
    ASSERT_EQ(l.link.SendRequest(payload::kLinkStart, true), 2);
    ASSERT_EQ(module.received.size(), 1u);
    EXPECT_EQ(module.received[0], Bytes(payload::kLinkStart.begin(), payload::kLinkStart.end()));
    EXPECT_EQ(l.port.record().Sts, 0);
}

// A waited request that the full table refused ends instead of waiting for ever.
TEST(SendRequest, Channel1FullTableEndsTheWait) {
    ScriptedModule module;
    module.silent = true;
    Link l(1, module);
    // Sixty-four writes fill the port's table before the request is made.
    for (int i = 0; i < 64; ++i) {
        l.port.table().WriteO(payload::kBreak.data(), 3, 1, 1);
    }
    EXPECT_EQ(l.link.SendRequest(payload::kStatus, true), kResultTimeout);
}

} // namespace
} // namespace vx::test
