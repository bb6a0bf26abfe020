/*
 * Tests the PAP client. Start sets the credentials, Poll writes frames into a FrameRecorder,
 * Receive feeds peer packets, and Tick counts the retry timer down.
 */
#include "engine/link/pap.h"

#include <gtest/gtest.h>

#include <string>

#include "frame_recorder.h"

namespace {

using namespace vx::link;

class PapTest : public ::testing::Test {
protected:
    Pap pap;
    FrameRecorder out;

    void Receive(const Bytes& packet) { pap.Receive(packet.data(), packet.size()); }
    // Runs the retry timer out and polls once.
    void Next() {
        while (pap.Timer() > 0) {
            pap.Tick();
        }
        pap.Poll(out);
    }
};

TEST_F(PapTest, RequestCarriesUserAndPassword) {
    pap.Start("ab", "xyz");
    pap.Poll(out);
    ASSERT_EQ(out.frames.size(), 1u);
    // The length word 0x000B is 4 header bytes, plus 1+2 for the user, plus 1+3 for the password.
    EXPECT_EQ(out.frames[0],
              (Bytes{0xC0, 0x23, 0x01, 0x01, 0x00, 0x0B, 0x02, 'a', 'b', 0x03, 'x', 'y', 'z'}));
    // Ack (code 2) with the request's identifier 1, carrying an empty message.
    Receive({0x02, 0x01, 0x00, 0x05, 0x00});
    EXPECT_EQ(pap.CurrentState(), Pap::State::Acked);
}

TEST_F(PapTest, NakRefusesWithMinus605AndInconsistentRepliesAreIgnored) {
    pap.Start("u", "p");
    pap.Poll(out);
    Receive({0x03, 0x02, 0x00, 0x05, 0x00});       // other identifier
    Receive({0x03, 0x01, 0x00, 0x06, 0x05, 0x41}); // message runs past the packet
    Receive({0x03, 0x01, 0x00, 0x09, 0x00});       // length beyond the bytes
    EXPECT_EQ(pap.CurrentState(), Pap::State::FirstSeries);
    // A well-formed Nak with a one-byte message refuses.
    Receive({0x03, 0x01, 0x00, 0x06, 0x01, 0x41});
    EXPECT_EQ(pap.CurrentState(), Pap::State::Refused);
    EXPECT_EQ(pap.Result(), -605);
}

TEST_F(PapTest, TwoSeriesOfFifteenWithTerminateRequestBetweenThenFail) {
    pap.Start("u", "p");
    // The two extra rounds after the 2*SeriesAttempts+1 frames send nothing and end the exchange
    // in Failed.
    for (int i = 0; i < 2 * Pap::SeriesAttempts + 2; ++i) {
        Next();
    }
    const Bytes terminate{0xFF, 0x03, 0xC0, 0x21, 0x05, 0xAA, 0x00, 0x06, 0x22, 0x33};
    ASSERT_EQ(out.frames.size(), size_t(2 * Pap::SeriesAttempts + 1));
    for (size_t i = 0; i < out.frames.size(); ++i) {
        // Only the frame between the two series is the terminate request; all others are PAP
        // requests.
        EXPECT_EQ(out.frames[i] == terminate, i == size_t(Pap::SeriesAttempts)) << i;
    }
    EXPECT_EQ(pap.CurrentState(), Pap::State::Failed);
    EXPECT_EQ(pap.Result(), -603);
}

TEST_F(PapTest, OverlongNamesSendNothing) {
    pap.Start(std::string(127, 'u'), "p");
    pap.Poll(out);
    EXPECT_TRUE(out.frames.empty());
    // 2 protocol bytes, 4 header bytes, the user's length byte and byte, then the password's
    // length byte and 126 bytes.
    EXPECT_EQ(Pap::RequestFrame("u", std::string(126, 'p')).size(), 6u + 2 + 1 + 126);
}

} // namespace
