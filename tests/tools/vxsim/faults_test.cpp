// Each fault switch, from the command line or through the control socket, does what it says.
#include "tests/support/temp_home.h"
#include "tests/tools/vxsim/sim_harness.h"

#include <gtest/gtest.h>

#include <memory>

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Replies begin with the same three bytes as their request, which lets the tests tell replies
// apart by that prefix.
const Bytes kStatus = {0x71, 0x01, 0x0E};
const Bytes kSerial = {0x71, 0x01, 0x00};
const Bytes kId = {0x71, 0x01, 0x02};
const Bytes kDate = {0x71, 0x01, 0x03};

// A simulator with a control socket and a transcript in a fresh folder.
class VxsimFaults : public ::testing::Test {
protected:
    // Appends the UDP listener on an ephemeral port, the module address, the control socket and
    // the transcript to the test's fault options; the process must have started before any link is
    // opened.
    void Start(std::vector<std::string> args) {
        args.insert(args.end(), {"--udp", "0.0.0.0:0", "--ip", AddressString(module), "--control",
                                 control.string(), "--transcript", transcript.string()});
        sim = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim->started()) << sim->startOutput() << sim->Errors();
    }
    std::unique_ptr<Link> Serial() { return std::make_unique<SerialLink>(sim->ptyPath()); }
    std::unique_ptr<Link> Udp() { return std::make_unique<UdpLink>(module, sim->udpPort()); }

    // `count` replies, each waited for generously, and then nothing more for a while.
    static std::vector<Reply> Collect(Link& link, size_t count) {
        std::vector<Reply> replies;
        while (replies.size() < count) {
            auto reply = link.Receive(kReplyWait);
            if (!reply) {
                break;
            }
            replies.push_back(std::move(*reply));
        }
        // One further wait of 700 ms catches a reply that should not exist, so callers can assert
        // the exact count.
        if (auto extra = link.Receive(700ms)) {
            replies.push_back(std::move(*extra));
        }
        return replies;
    }

    // dir gives each test a fresh folder for the control socket and transcript; module is a random
    // loopback address that the UDP link targets.
    TempDir dir;
    uint32_t module = RandomLoopback();
    fs::path control = dir.path() / "control";
    fs::path transcript = dir.path() / "transcript";
    std::unique_ptr<SimProcess> sim;
};

TEST_F(VxsimFaults, SilenceAfterNRepliesUntilSwitchedOff) {
    Start({"--silence-after", "2"});
    auto udp = Udp();
    EXPECT_TRUE(udp->Exchange(kStatus));
    EXPECT_TRUE(udp->Exchange(kId));
    // The third reply is swallowed, and the transcript records it as drop followed by its bytes.
    EXPECT_FALSE(udp->Exchange(kSerial, 500ms));
    EXPECT_TRUE(WaitForText(transcript, " drop 71 01 00 30 30"));
    EXPECT_NE(ReadText(transcript).find("# silence"), std::string::npos);
    // Switching the fault off through the control socket lets the next request through again.
    ASSERT_EQ(Control(control, "silence-after off"), "ok");
    EXPECT_TRUE(udp->Exchange(kSerial));
}

TEST_F(VxsimFaults, DropEveryNthReply) {
    Start({});
    ASSERT_EQ(Control(control, "drop-every 2"), "ok");
    auto serial = Serial();
    // All four requests go out before anything is read, so with drop-every 2 the second and fourth
    // replies (id and date) vanish and only status and serial remain.
    for (const Bytes& request : {kStatus, kId, kSerial, kDate}) {
        serial->Send(request);
    }
    const auto replies = Collect(*serial, 2);
    ASSERT_EQ(replies.size(), 2U);
    EXPECT_EQ(Bytes(replies[0].payload.begin(), replies[0].payload.begin() + 3), kStatus);
    EXPECT_EQ(Bytes(replies[1].payload.begin(), replies[1].payload.begin() + 3), kSerial);
}

TEST_F(VxsimFaults, DuplicateRepliesOnBothLinks) {
    Start({"--duplicate"});
    std::unique_ptr<Link> links[] = {Serial(), Udp()};
    for (auto& link : links) {
        link->Send(kStatus);
        // Each link must deliver two replies to one request, and the second must match the first
        // byte for byte.
        const auto replies = Collect(*link, 2);
        ASSERT_EQ(replies.size(), 2U);
        EXPECT_EQ(replies[0].payload, replies[1].payload);
    }
    EXPECT_TRUE(WaitForText(transcript, "# duplicate"));
}

TEST_F(VxsimFaults, ReorderSwapsUdpReplies) {
    Start({});
    // With a 5000 ms hold the status reply waits until the id reply exists and then leaves after
    // it.
    ASSERT_EQ(Control(control, "reorder 5000"), "ok");
    auto udp = Udp();
    udp->Send(kStatus);
    udp->Send(kId);
    const auto replies = Collect(*udp, 2);
    ASSERT_EQ(replies.size(), 2U);
    EXPECT_EQ(Bytes(replies[0].payload.begin(), replies[0].payload.begin() + 3), kId);
    EXPECT_EQ(Bytes(replies[1].payload.begin(), replies[1].payload.begin() + 3), kStatus);
    // A reply with nothing after it still goes once the hold is over.
    ASSERT_EQ(Control(control, "reorder 300"), "ok");
    EXPECT_TRUE(udp->Exchange(kDate));
    EXPECT_TRUE(WaitForText(transcript, "# reordered"));
}

TEST_F(VxsimFaults, DelayHoldsEachReply) {
    Start({"--delay", "400"});
    std::unique_ptr<Link> links[] = {Serial(), Udp()};
    for (auto& link : links) {
        const auto start = Clock::now();
        EXPECT_TRUE(link->Exchange(kStatus));
        // Each link is timed separately, so the 400 ms delay must hold on serial and UDP alike.
        EXPECT_GE(Clock::now() - start, 400ms);
    }
    ASSERT_EQ(Control(control, "delay 0"), "ok");
    // The fault summary must begin with these switches in this order; rfind at position 0 checks
    // the prefix only.
    EXPECT_EQ(Control(control, "faults").rfind("ok silence-after=0 drop-every=0 duplicate=off", 0),
              0U);
}

TEST_F(VxsimFaults, CorruptTheCrcOfEveryNthReply) {
    Start({"--corrupt-crc-every", "2"});
    auto serial = Serial();
    auto udp = Udp();
    std::vector<bool> good;
    // There are four exchanges, serial twice and then UDP twice; the second and fourth come back
    // with a bad CRC while the payload stays intact.
    for (Link* link : {serial.get(), serial.get(), udp.get(), udp.get()}) {
        const auto reply = link->Exchange(kStatus);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->payload, (Bytes{0x71, 0x01, 0x0E, 0, 0, 0}));
        good.push_back(reply->crcOk);
    }
    EXPECT_EQ(good, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(WaitForText(transcript, "# crc-corrupted"));
}

TEST_F(VxsimFaults, BaudRateGivesTheWireTime) {
    Start({});
    ASSERT_EQ(Control(control, "baud 1200"), "ok");
    auto serial = Serial();
    const auto start = Clock::now();
    const auto reply = serial->Exchange(kDate);
    const auto took = Clock::now() - start;
    ASSERT_TRUE(reply);
    // Ten bits a byte of the whole frame (29 or more bytes) at 1200 baud.
    const auto wire = std::chrono::microseconds(vx::sim::BuildRsFrame(reply->payload).size() * 10 *
                                                1'000'000 / 1200);
    // A 29-byte frame takes 29 × 10 × 1,000,000 / 1200 = 241,666 µs, so at least 241 ms; escaped
    // bytes only lengthen it.
    EXPECT_GE(wire, 241ms);
    EXPECT_GE(took, wire);
    // Baud 0 switches the pacing off again.
    ASSERT_EQ(Control(control, "baud 0"), "ok");
}

TEST_F(VxsimFaults, InjectedErrorRepliesReplaceTheAnswer) {
    Start({"--error", "710102=35"});
    auto udp = Udp();
    // The pattern 710102 matches the id request, so its answer is replaced by F1 35, and the
    // transcript marks that reply as injected.
    EXPECT_EQ(udp->Exchange(kId)->payload, (Bytes{0xF1, 0x35}));
    EXPECT_TRUE(WaitForText(transcript, " tx F1 35 # injected"));
    ASSERT_EQ(Control(control, "error 710102=off"), "ok");
    AccessMaker maker;
    ASSERT_TRUE(maker.Prepare(*udp, "vxsim"));
    // Request patterns may also be written with spaces between the bytes.
    ASSERT_EQ(Control(control, "error 71 00 05=15"), "ok");
    EXPECT_EQ(udp->Exchange(maker.Payload({0x71, 0x00, 0x05}, 0))->payload, (Bytes{0xF1, 0x15}));
    // The access request got the injected reply instead of being handled, so no access was
    // granted.
    EXPECT_EQ(Control(control, "show").find("access=1"), std::string::npos);
    // clear-faults also removes injected errors, so the same access request is then accepted.
    EXPECT_EQ(Control(control, "clear-faults"), "ok");
    EXPECT_EQ(udp->Exchange(maker.Payload({0x71, 0x00, 0x05}, 0))->payload,
              (Bytes{0x71, 0x00, 0x05}));
    // A pattern of a single hex digit is rejected, and the control reply begins with error.
    EXPECT_EQ(Control(control, "error 7=15").rfind("error", 0), 0U);
}

} // namespace
} // namespace vx::test
