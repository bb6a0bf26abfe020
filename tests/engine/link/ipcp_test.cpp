/*
 * Tests the IPCP exchange that obtains the local address in two requests. Sent frames start with
 * the protocol bytes 0x80 0x21. Expire ticks until the retry timer reaches 0, so that the next
 * Poll resends.
 */
#include "engine/link/ipcp.h"

#include <gtest/gtest.h>

#include "frame_recorder.h"

namespace {

using namespace vx::link;

class IpcpTest : public ::testing::Test {
protected:
    Ipcp ipcp;
    FrameRecorder out;

    void Receive(const Bytes& packet) { ipcp.Receive(packet.data(), packet.size(), out); }
    void Expire() {
        while (ipcp.Timer() > 0) {
            ipcp.Tick();
        }
    }
};

TEST_F(IpcpTest, TwoStepsGiveLocalAndPeerAddress) {
    ipcp.Start();
    ipcp.Poll(out);
    ASSERT_EQ(out.frames.size(), 1u);
    // Code 1, identifier 2, length 10, then option 3 of length 6 asking for address zero.
    EXPECT_EQ(out.frames[0], (Bytes{0x80, 0x21, 0x01, 0x02, 0x00, 0x0A, 0x03, 0x06, 0, 0, 0, 0}));

    Receive({0x01, 0x05, 0x00, 0x0A, 0x03, 0x06, 10, 0, 0, 1});
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_EQ(out.frames[1], (Bytes{0x80, 0x21, 0x02, 0x05, 0x00, 0x0A, 0x03, 0x06, 10, 0, 0, 1}));
    // A Nak with identifier 2 suggests our address, and the next request asks for it under
    // identifier 3.
    Receive({0x03, 0x02, 0x00, 0x0A, 0x03, 0x06, 10, 0, 0, 7});
    EXPECT_EQ(ipcp.CurrentState(), Ipcp::State::SecondRequest);

    ipcp.Poll(out);
    EXPECT_EQ(out.frames.back(),
              (Bytes{0x80, 0x21, 0x01, 0x03, 0x00, 0x0A, 0x03, 0x06, 10, 0, 0, 7}));
    Receive({0x02, 0x02, 0x00, 0x0A, 0x03, 0x06, 10, 0, 0, 7}); // stale identifier
    EXPECT_EQ(ipcp.CurrentState(), Ipcp::State::SecondRequest);
    Receive({0x02, 0x03, 0x00, 0x0A, 0x03, 0x06, 10, 0, 0, 7});
    // The local address comes from the Nak, and the peer address from the peer's own request.
    EXPECT_EQ(ipcp.CurrentState(), Ipcp::State::Opened);
    EXPECT_EQ(ipcp.LocalAddress(), 0x0A000007u);
    EXPECT_EQ(ipcp.PeerAddress(), 0x0A000001u);
}

TEST_F(IpcpTest, FiveUnansweredRequestsFailEachStep) {
    ipcp.Start();
    for (int i = 0; i < 6; ++i) {
        Expire();
        ipcp.Poll(out);
    }
    // Six expiries send only five requests, and the sixth Poll gives up with -603.
    EXPECT_EQ(out.frames.size(), 5u);
    EXPECT_EQ(ipcp.CurrentState(), Ipcp::State::Failed);
    EXPECT_EQ(ipcp.Result(), -603);
}

TEST_F(IpcpTest, RequestWithoutLeadingAddressOptionOrShortIsIgnored) {
    ipcp.Start();
    // This request leads with option 2. The next claims 8 bytes, too few for the 6-byte option,
    // and the Nak after it is cut short of its stated 10.
    Receive({0x01, 0x05, 0x00, 0x0A, 0x02, 0x06, 0, 0x2D, 0x0F, 0x01});
    Receive({0x01, 0x05, 0x00, 0x08, 0x03, 0x06, 10, 0});
    Receive({0x03, 0x02, 0x00, 0x0A, 0x03, 0x06, 10});
    EXPECT_TRUE(out.frames.empty());
    EXPECT_EQ(ipcp.CurrentState(), Ipcp::State::FirstRequest);
}

} // namespace
