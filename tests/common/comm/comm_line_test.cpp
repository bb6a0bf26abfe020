/*
 * Checks the serial line helpers without opening a device. NormaliseCommLine brings port and
 * framing into range, and RsCollector decides when gathered bytes are due for delivery.
 * LineErrorFilter and LineErrorBits turn line errors into messages, and OpenFailureLines builds
 * the failure text. The RsCollector cases pass explicit millisecond times to Add and Due, so
 * whether bytes are due depends only on those times.
 */
#include "common/services/comm_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using vx::RsCollector;

// Each row gives the input and then the expected line. Port 0 and 40 become 1, and baud 12345
// becomes 9600. Data 9 and 6 become 8, stop 3 and 0 become 1, and parity 'x' becomes 'N'.
// Lower-case parity letters are raised, while 32, 115200 and 110 pass unchanged.
TEST(CommLine, SettingsAreNormalised) {
    struct Case {
        int port, baud;
        char parity;
        int data, stop;
        int wantPort, wantBaud;
        char wantParity;
        int wantData, wantStop;
    };
    const Case cases[] = {
        {0, 9600, 'N', 8, 1, 1, 9600, 'N', 8, 1},       {40, 9600, 'N', 8, 1, 1, 9600, 'N', 8, 1},
        {32, 115200, 'o', 7, 2, 32, 115200, 'O', 7, 2}, {3, 12345, 'e', 9, 3, 3, 9600, 'E', 8, 1},
        {5, 110, 'x', 6, 0, 5, 110, 'N', 8, 1},
    };
    for (const Case& c : cases) {
        const vx::CommLine line = vx::NormaliseCommLine(c.port, c.baud, c.parity, c.data, c.stop);
        EXPECT_EQ(line.port, c.wantPort);
        EXPECT_EQ(line.baud, c.wantBaud);
        EXPECT_EQ(line.parity, c.wantParity);
        EXPECT_EQ(line.data, c.wantData);
        EXPECT_EQ(line.stop, c.wantStop);
    }
    // The settings text in this form is also what OpenFailureLines carries on its last line for
    // ENOENT below.
    EXPECT_EQ(vx::NormaliseCommLine(1, 57600, 'e', 7, 2).SettingsText(),
              "baud=57600 parity=E data=7 stop=2");
}

// Ten bytes the collector takes as one whole frame. Its fifth byte, 03, fits the three bytes 71 01
// 0E between the first five and the last two, the same count the escape case below relies on.
const std::vector<uint8_t> kFrame = {0x7C, 0x27, 0x01, 0x00, 0x03, 0x71, 0x01, 0x0E, 0x9D, 0xD8};

// A frame that arrives whole is due at the time it was added, and Add returns an empty message.
// Split after six bytes, it is not due 100 ms later but becomes due as soon as the last four bytes
// come, with all ten kept in order.
TEST(RsCollector, CompleteFrameIsDueAtOnceSplitFrameWhenItCompletes) {
    RsCollector whole;
    EXPECT_EQ(whole.Add(kFrame.data(), kFrame.size(), 1000), "");
    EXPECT_TRUE(whole.Due(1000));

    RsCollector split;
    split.Add(kFrame.data(), 6, 1000);
    EXPECT_FALSE(split.Due(1100));
    split.Add(kFrame.data() + 6, kFrame.size() - 6, 1100);
    EXPECT_TRUE(split.Due(1100));
    EXPECT_EQ(std::vector<uint8_t>(split.Data(), split.Data() + split.Accumulated()), kFrame);
}

TEST(RsCollector, EscapeBytesCountTowardsTheFrameLength) {
    // Payload 2B stuffed as 5E 0B: one byte of length, two on the wire.
    const std::vector<uint8_t> frame = {0x7C, 0x27, 0x01, 0x00, 0x01, 0x5E, 0x0B, 0x11, 0x22};
    // If both stuffed bytes counted as payload, the collector would still wait for one more byte
    // and would not be due at time 0.
    RsCollector collector;
    collector.Add(frame.data(), frame.size(), 0);
    EXPECT_TRUE(collector.Due(0));
}

// Bytes that do not start a frame are due only after kQuietMs passes with no new input.
TEST(RsCollector, ForeignBytesWaitForTheQuietTime) {
    RsCollector collector;
    const std::string reply = "\r\nOK\r\n";
    collector.Add(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), 1000);
    EXPECT_FALSE(collector.Due(1000 + RsCollector::kQuietMs - 1));
    // New bytes restart the quiet time.
    collector.Add(reinterpret_cast<const uint8_t*>("x"), 1, 1200);
    // The quiet time now counts from the add at 1200 rather than the one at 1000.
    EXPECT_FALSE(collector.Due(1000 + RsCollector::kQuietMs));
    EXPECT_TRUE(collector.Due(1200 + RsCollector::kQuietMs));
    // Clear drops the gathered bytes, so nothing is due however late it is asked.
    collector.Clear();
    EXPECT_FALSE(collector.Due(100000));
}

// Bytes behind a complete frame make Add return a message listing the block in hex. The listing
// holds 16 of the 22 bytes, ending at 01 02. The whole block stays gathered and is due only after
// the quiet time, not at once.
TEST(RsCollector, ExcessAfterAFrameIsLoggedAndKept) {
    std::vector<uint8_t> block = kFrame;
    block.insert(block.end(), {'O', 'K', '\r', '\n', 1, 2, 3, 4, 5, 6, 7, 8});
    RsCollector collector;
    EXPECT_EQ(collector.Add(block.data(), block.size(), 0),
              "Nadmiarowe dane 7C 27 01 00 03 71 01 0E 9D D8 4F 4B 0D 0A 01 02 ");
    EXPECT_FALSE(collector.Due(0));
    EXPECT_TRUE(collector.Due(RsCollector::kQuietMs));
    EXPECT_EQ(collector.Accumulated(), block.size());
}

// 3000 + 2000 bytes pass the 4095-byte limit, so only 1095 of the second block are kept, and a
// full buffer is due at once without the quiet time.
TEST(RsCollector, CutAt4095BytesAndDueAtOnce) {
    const std::vector<uint8_t> a(3000, 'a');
    const std::vector<uint8_t> b(2000, 'b');
    RsCollector collector;
    collector.Add(a.data(), a.size(), 0);
    EXPECT_FALSE(collector.Due(0));
    collector.Add(b.data(), b.size(), 10);
    EXPECT_TRUE(collector.Due(10));
    EXPECT_EQ(collector.Accumulated(), 4095u);
    EXPECT_EQ(collector.Data()[4094], 'b');
}

TEST(RsCollector, StaleStartMarkerIsForgottenAfterDelivery) {
    RsCollector collector;
    collector.Add(kFrame.data(), kFrame.size(), 0);
    collector.Clear();
    // A short answer must not be read with the old frame's header.
    collector.Add(reinterpret_cast<const uint8_t*>("OK"), 2, 50);
    // Without the old header, two bytes starting with 'O' are not a frame and wait for the quiet
    // time.
    EXPECT_FALSE(collector.Due(50));
    EXPECT_EQ(collector.Data()[0], 'O');
}

// Zero bits give no message, and the first report of a set gives one message per bit, three here
// in a fixed order. The same set within the hold-off gives nothing, while a different set is
// reported at once. A repeat of that set comes again only when kHoldOffMs has passed since time
// 100.
TEST(LineErrorFilter, SameErrorsHeldOffDifferentErrorsAtOnce) {
    vx::LineErrorFilter filter;
    EXPECT_TRUE(filter.Report(0, 0).empty());
    const auto first = filter.Report(vx::CE_FRAME | vx::CE_BREAK | vx::CE_RXPARITY, 0);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_STREQ(first[0], "Odwrócona polaryzacja linii we");
    EXPECT_STREQ(first[1], "Błąd ramki znaku (bit stopu)");
    EXPECT_STREQ(first[2], "Błąd parzystości");
    EXPECT_TRUE(filter.Report(vx::CE_FRAME | vx::CE_BREAK | vx::CE_RXPARITY, 50).empty());
    const auto other = filter.Report(vx::CE_OVERRUN, 100);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_STREQ(other[0], "Przepełnienie bufora znaków");
    EXPECT_TRUE(filter.Report(vx::CE_OVERRUN, 100 + vx::LineErrorFilter::kHoldOffMs - 1).empty());
    EXPECT_EQ(filter.Report(vx::CE_OVERRUN, 100 + vx::LineErrorFilter::kHoldOffMs).size(), 1u);
}

// A counter that rose since the earlier reading sets its bit, and equal readings give 0. The first
// of the five counters gives CE_FRAME, and a rise in the other four gives the other four bits
// together.
TEST(LineErrorFilter, DriverCountersBecomeErrorBits) {
    const vx::LineCounters before{1, 1, 1, 1, 1};
    EXPECT_EQ(vx::LineErrorBits(before, before), 0u);
    EXPECT_EQ(vx::LineErrorBits(before, {2, 1, 1, 1, 1}), vx::CE_FRAME);
    EXPECT_EQ(vx::LineErrorBits(before, {1, 2, 2, 2, 2}),
              vx::CE_OVERRUN | vx::CE_RXPARITY | vx::CE_BREAK | vx::CE_RXOVER);
}

// The four-line failure text names CreateFile() on its second line. For EACCES its fourth line
// mentions the dialout group, and for ENOENT the fourth line is the settings text passed in.
TEST(CommLine, OpenFailureTellsAboutTheDialoutGroup) {
    const auto denied = vx::OpenFailureLines(EACCES, "baud=9600 parity=N data=8 stop=1");
    ASSERT_EQ(denied.size(), 4u);
    EXPECT_EQ(denied[1], "CreateFile()");
    EXPECT_NE(denied[3].find("dialout"), std::string::npos);
    const auto missing = vx::OpenFailureLines(ENOENT, "baud=9600 parity=N data=8 stop=1");
    EXPECT_EQ(missing[3], "baud=9600 parity=N data=8 stop=1");
}

} // namespace
