// The order in which delayed, duplicated and reordered replies leave, and the serial wire time.
#include "tools/vxsim/reply_queue.h"
#include "tools/vxsim/serial_pacer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::sim {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Builds a one-byte reply whose single byte is a tag, so that Tags can show the order in which Due
// hands replies out.
Outgoing Reply(Link link, uint8_t tag, Clock::time_point due) {
    Outgoing out;
    out.link = link;
    out.payload = {tag};
    out.due = due;
    return out;
}

// Prints each tag, followed by its note in parentheses when one is set, with spaces between
// entries.
std::string Tags(const std::vector<Outgoing>& replies) {
    std::string text;
    for (const Outgoing& out : replies) {
        text +=
            std::to_string(out.payload[0]) + (out.note.empty() ? "" : "(" + out.note + ")") + " ";
    }
    return text;
}

TEST(VxsimReplyQueue, RepliesLeaveByTimeThenByArrival) {
    const auto t0 = Clock::now();
    ReplyQueue queue;
    queue.Add(Reply(Link::Rs, 1, t0 + 20ms));
    queue.Add(Reply(Link::Udp, 2, t0));
    queue.Add(Reply(Link::Rs, 3, t0 + 20ms));
    // NextTime reports the earliest due time. Due returns everything due by the given moment,
    // earliest first, with same-time replies in the order they were added. Once everything is out,
    // NextTime is unset.
    EXPECT_EQ(queue.NextTime(), t0);
    EXPECT_EQ(Tags(queue.Due(t0, 0)), "2 ");
    EXPECT_EQ(queue.NextTime(), t0 + 20ms);
    EXPECT_EQ(Tags(queue.Due(t0 + 19ms, 0)), "");
    EXPECT_EQ(Tags(queue.Due(t0 + 20ms, 0)), "1 3 ");
    EXPECT_FALSE(queue.NextTime());
}

TEST(VxsimReplyQueue, ReorderHoldsOneUdpReplyBehindTheNext) {
    const auto t0 = Clock::now();
    ReplyQueue queue;
    queue.Add(Reply(Link::Udp, 1, t0));
    // With a 500 ms reorder hold the lone UDP reply is kept back, and NextTime moves to the end of
    // the hold.
    EXPECT_EQ(Tags(queue.Due(t0, 500)), "");
    EXPECT_EQ(queue.NextTime(), t0 + 500ms);
    queue.Add(Reply(Link::Rs, 2, t0)); // the serial line is never reordered
    queue.Add(Reply(Link::Udp, 3, t0));
    queue.Add(Reply(Link::Udp, 4, t0));
    // At 1 ms the serial reply leaves, then UDP 3 overtakes the held 1, which carries the note
    // reordered; reply 4 is now the one held.
    EXPECT_EQ(Tags(queue.Due(t0 + 1ms, 500)), "2 3 1(reordered) ");
    EXPECT_EQ(Tags(queue.Due(t0 + 499ms, 500)), "");
    // Reply 4 leaves alone once its 500 ms hold is over, with no note because nothing overtook it.
    EXPECT_EQ(Tags(queue.Due(t0 + 501ms, 500)), "4 ");
    queue.Add(Reply(Link::Udp, 5, t0 + 600ms));
    EXPECT_EQ(Tags(queue.Due(t0 + 600ms, 500)), "");
    EXPECT_EQ(Tags(queue.Due(t0 + 601ms, 0)), "5 ") << "switching it off lets the held one go";
}

TEST(VxsimSerialPacer, BytesTakeTheirWireTimeOneAfterAnother) {
    const auto t0 = Clock::now();
    SerialPacer pacer;
    const uint8_t frame[] = {1, 2, 3};
    pacer.Queue(frame, 1200, t0); // 8.33 ms a byte
    pacer.Queue(frame, 1200, t0); // starts when the first frame has gone
    uint8_t out[8] = {};
    // At 8.33 ms a byte: none is finished at 8 ms and two are at 17 ms. After two are taken, five
    // are finished at 49 ms, so three remain; at 50 ms six are finished, so four remain. These
    // start with the first frame's last byte, 3, and the second frame's first byte, 1.
    EXPECT_EQ(pacer.Due(t0 + 8ms, out, sizeof out), 0U);
    EXPECT_EQ(pacer.Due(t0 + 17ms, out, sizeof out), 2U);
    pacer.Taken(2);
    EXPECT_EQ(pacer.Due(t0 + 49ms, out, sizeof out), 3U);
    EXPECT_EQ(pacer.Due(t0 + 50ms, out, sizeof out), 4U);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 1);
    pacer.Taken(4);
    EXPECT_TRUE(pacer.empty());
    // Without a baud rate every byte may go at once.
    pacer.Queue(frame, 0, t0 + 60ms);
    EXPECT_EQ(pacer.Due(t0 + 60ms, out, sizeof out), 3U);
}

} // namespace
} // namespace vx::sim
