/*
 * Tests LCP negotiation through the exact frames it sends. OwnRequest is the first
 * Configure-Request: FF 03 C0 21, code 1, identifier 0, length 18, then MRU 1500, ACCM 0x00002400
 * and options 7 and 8. The Acks are built from it by dropping the 4 header bytes and changing the
 * code, since an Ack echoes the request.
 */
#include "engine/link/lcp.h"

#include <gtest/gtest.h>

#include "frame_recorder.h"

namespace {

using namespace vx::link;

const Bytes OwnRequest{0xFF, 0x03, 0xC0, 0x21, 0x01, 0x00, 0x00, 0x12, 0x01, 0x04, 0x05,
                       0xDC, 0x02, 0x06, 0x00, 0x00, 0x24, 0x00, 0x07, 0x02, 0x08, 0x02};

class LcpTest : public ::testing::Test {
protected:
    Lcp lcp;
    FrameRecorder out;

    void Receive(const Bytes& packet) { lcp.Receive(packet.data(), packet.size(), out); }
    void RunTicks(int n) {
        for (int i = 0; i < n; ++i) {
            lcp.Tick();
        }
    }
};

TEST_F(LcpTest, NegotiatesWithAckOfBothSidesAndTakesTheAckedAccm) {
    lcp.Start();
    EXPECT_TRUE(lcp.Poll(out));
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0], OwnRequest);
    // Until an ACCM is acknowledged, the map escapes control bytes such as 0x01.
    EXPECT_TRUE(lcp.Map().Escaped(0x01));

    // Peer request: ACCM 0, magic number; answered in place with an Ack.
    Receive({0x01, 0x07, 0x00, 0x10, 0x02, 0x06, 0, 0, 0, 0, 0x05, 0x06, 0x12, 0x34, 0x56, 0x78});
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_EQ(out.frames[1], (Bytes{0xFF, 0x03, 0xC0, 0x21, 0x02, 0x07, 0x00, 0x10, 0x02, 0x06,
                                    0,    0,    0,    0,    0x05, 0x06, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(lcp.CurrentState(), Lcp::State::Negotiating);

    Bytes ack(OwnRequest.begin() + 4, OwnRequest.end());
    ack[0] = ConfigureAck;
    Receive(ack);
    EXPECT_EQ(lcp.CurrentState(), Lcp::State::Opened);
    // Once our ACCM 0x00002400 is acked, only 0x0A and 0x0D of these stay escaped.
    EXPECT_FALSE(lcp.Map().Escaped(0x01));
    EXPECT_TRUE(lcp.Map().Escaped(0x0A));
    EXPECT_TRUE(lcp.Map().Escaped(0x0D));
}

TEST_F(LcpTest, RequestWithWrongLengthIsNotAnswered) {
    lcp.Start();
    // The first declares 10 bytes but carries 9, and the second declares 32 but carries 6. Neither
    // gets an answer.
    Receive({0x01, 0x07, 0x00, 0x0A, 0x07, 0x02, 0x08, 0x02, 0x00});
    Receive({0x01, 0x07, 0x00, 0x20, 0x07, 0x02});
    EXPECT_TRUE(out.frames.empty());
}

TEST_F(LcpTest, ChapMd5IsAnsweredWithANakSuggestingPap) {
    lcp.Start();
    // Option 3 asks for protocol 0xC223 with algorithm 5. The Nak keeps identifier 9 and offers
    // 0xC023 in a 4-byte option.
    Receive({0x01, 0x09, 0x00, 0x0D, 0x03, 0x05, 0xC2, 0x23, 0x05, 0x07, 0x02, 0x08, 0x02});
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0],
              (Bytes{0xFF, 0x03, 0xC0, 0x21, 0x03, 0x09, 0x00, 0x08, 0x03, 0x04, 0xC0, 0x23}));
    // No note made: our Ack alone does not open the link.
    Bytes ack(OwnRequest.begin() + 4, OwnRequest.end());
    ack[0] = ConfigureAck;
    Receive(ack);
    EXPECT_EQ(lcp.CurrentState(), Lcp::State::Negotiating);
    // PAP is acknowledged.
    Receive({0x01, 0x0A, 0x00, 0x08, 0x03, 0x04, 0xC0, 0x23});
    EXPECT_EQ(out.frames.back()[4], ConfigureAck);
    EXPECT_EQ(lcp.CurrentState(), Lcp::State::Opened);
}

TEST_F(LcpTest, NakOfTheAccmRestartsWithTheSuggestedValue) {
    lcp.Start();
    lcp.Poll(out);
    RunTicks(Lcp::RetryTicks);
    lcp.Poll(out);
    // The Nak suggests ACCM 0x000A0000, which becomes the template and fills bytes 14 to 17 of the
    // next request.
    Receive({0x03, 0x00, 0x00, 0x0A, 0x02, 0x06, 0x00, 0x0A, 0x00, 0x00});
    EXPECT_EQ(lcp.AccmTemplate(), 0x000A0000u);
    EXPECT_TRUE(lcp.Poll(out));
    Bytes expected = OwnRequest;
    expected[14] = 0x00;
    expected[15] = 0x0A;
    expected[16] = 0x00;
    expected[17] = 0x00;
    EXPECT_EQ(out.frames.back(), expected);
    // The restart gives five fresh attempts.
    for (int i = 0; i < 4; ++i) {
        RunTicks(Lcp::RetryTicks);
        EXPECT_TRUE(lcp.Poll(out));
    }
    RunTicks(Lcp::RetryTicks);
    // The request at the restart plus four retries make five, so the next expiry fails with -603.
    EXPECT_FALSE(lcp.Poll(out));
    EXPECT_EQ(lcp.CurrentState(), Lcp::State::Failed);
    EXPECT_EQ(lcp.Result(), -603);
}

TEST_F(LcpTest, NoRetryBeforeTheTimerRunsOut) {
    lcp.Start();
    EXPECT_TRUE(lcp.Poll(out));
    // A retry goes out exactly when RetryTicks ticks have passed, not one tick sooner.
    RunTicks(Lcp::RetryTicks - 1);
    EXPECT_FALSE(lcp.Poll(out));
    lcp.Tick();
    EXPECT_TRUE(lcp.Poll(out));
}

TEST_F(LcpTest, TerminateRequestDuringNegotiationEndsWithMinusOne) {
    lcp.Start();
    Receive({0x05, 0x42, 0x00, 0x04});
    EXPECT_EQ(lcp.CurrentState(), Lcp::State::PeerTerminated);
    EXPECT_EQ(lcp.Result(), -1);
    // The Terminate-Ack, code 6, reuses the identifier 0x42 and length 4 of the request.
    EXPECT_EQ(out.frames.back(), (Bytes{0xFF, 0x03, 0xC0, 0x21, 0x06, 0x42, 0x00, 0x04}));
}

TEST(LcpFrames, TerminateRequestAndAnswer) {
    EXPECT_EQ(Lcp::TerminateRequestFrame(),
              (Bytes{0xFF, 0x03, 0xC0, 0x21, 0x05, 0xAA, 0x00, 0x06, 0x22, 0x33}));
    FrameRecorder out;
    const Bytes ack{0x06, 0xAA, 0x00, 0x04};
    // AnswerTerminate returns false for an Ack. For a request it returns true and answers with the
    // same identifier.
    EXPECT_FALSE(Lcp::AnswerTerminate(ack.data(), ack.size(), out));
    const Bytes request{0x05, 0x11, 0x00, 0x04};
    EXPECT_TRUE(Lcp::AnswerTerminate(request.data(), request.size(), out));
    EXPECT_EQ(out.frames.back(), (Bytes{0xFF, 0x03, 0xC0, 0x21, 0x06, 0x11, 0x00, 0x04}));
}

} // namespace
