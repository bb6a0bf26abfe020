/*
 * Tests TOrv_GPRS, a table of slots that carries requests out and replies back. A request posted
 * with WriteO gets a 16-bit id whose value modulo the slot count names its slot, and NextOut hands
 * queued requests to a link. Tick or Time counts down each sent slot's timer and queues the
 * request again under a new wire id until its attempts run out. WriteI stores a reply in the slot
 * its id leads to, and NextIn or PollReply hand it on. The fixture injects a clock, so tests move
 * time with Advance instead of waiting.
 */
#include "common/framing/gprs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using State = TOrv_GPRS::State;

// N is the slot count (ids land in slot id % N), B the largest payload accepted, T the timer load
// in ms and A the attempts a slot starts with, as the tests below check.
constexpr uint16_t N = 64;
constexpr uint16_t B = 1536;
constexpr int T = 12000;
constexpr int A = 3;

class GprsTest : public ::testing::Test {
protected:
    // The table reads this value through the lambda, so changing it moves time.
    int64_t now = 5000;
    TOrv_GPRS table{N, B, T, A, [this] { return now; }};
    Bytes buffer = Bytes(B);

    // Returns the new id, or 0 when the table refuses the request.
    uint16_t Post(const Bytes& payload, uint32_t tag = 0x0A000001) {
        return table.WriteO(payload.data(), uint16_t(payload.size()), tag, 1);
    }
    // Takes the next request; returns its wire id, or -1.
    int TakeOut(Bytes* payload = nullptr, uint32_t* tag = nullptr) {
        uint16_t length = 0, id = 0, kind = 0;
        uint32_t t = 0;
        if (!table.NextOut(buffer.data(), &length, &t, &id, &kind)) {
            return -1;
        }
        if (payload != nullptr) {
            payload->assign(buffer.begin(), buffer.begin() + length);
        }
        if (tag != nullptr) {
            *tag = t;
        }
        return id;
    }
    // The clock must move before Tick so that Tick sees the elapsed time.
    void Advance(int64_t ms) {
        now += ms;
        table.Tick();
    }
    // Wraps PollReply, counting wait callbacks and collecting logged text. The tests expect a
    // reply's length, 0 while requests are outstanding, -1 after timeouts and -2 when there is
    // nothing.
    int Poll(std::vector<std::string>* log = nullptr, int* waits = nullptr) {
        return table.PollReply(
            buffer.data(), nullptr,
            [waits] {
                if (waits != nullptr) {
                    ++*waits;
                }
            },
            [log](const char* text) {
                if (log != nullptr) {
                    log->push_back(text);
                }
            });
    }
};

TEST_F(GprsTest, StartsEmptyAndHandsOutIdsThatLeadToTheirSlots) {
    EXPECT_EQ(table.InProgress(), 0);
    EXPECT_EQ(table.Ready(), 0);
    EXPECT_EQ(table.TimeOuts(), 0);
    for (uint16_t s = 0; s < N; ++s) {
        EXPECT_EQ(table.SlotState(s), State::Free);
    }
    // The same clock reading gives the same start value.
    TOrv_GPRS twin(N, B, T, A, [this] { return now; });
    const uint16_t first = Post({1});
    EXPECT_EQ(twin.WriteO(buffer.data(), 1, 0, 1), first);
    EXPECT_NE(first, 0);
    // The first id is never 0 and never above N.
    EXPECT_LE(first, N); // start value (1..N-1) + 1
    EXPECT_EQ(table.SlotState(first % N), State::Queued);
    // Ids follow on by one.
    EXPECT_EQ(Post({2}), first + 1);
}

// With 4 slots and 70000 posts, the 16-bit id wraps. After 0xFFFF comes 1, never 0, and each id
// still leads to its queued slot; clearing each id keeps only one slot in use.
TEST(Gprs, IdsSkipZeroAndKeepTheirSlotAcrossTheWrap) {
    int64_t clock = 0;
    TOrv_GPRS small(4, 8, 100, 1, [&clock] { return clock; });
    const uint8_t payload[1] = {0};
    uint16_t previous = 0;
    for (int i = 0; i < 70000; ++i) {
        const uint16_t id = small.WriteO(payload, 1, 0, 1);
        ASSERT_NE(id, 0);
        ASSERT_EQ(small.SlotState(id % 4), State::Queued);
        if (previous == 0xFFFF) {
            EXPECT_EQ(id, 1);
        }
        previous = id;
        small.Clear(id, 1);
    }
}

TEST_F(GprsTest, FullTableAndSizeLimits) {
    std::vector<uint16_t> ids;
    for (int i = 0; i < N; ++i) {
        ids.push_back(Post({uint8_t(i)}));
        ASSERT_NE(ids.back(), 0);
    }
    // Every posted id is distinct; one post more than N returns 0.
    EXPECT_EQ(std::set<uint16_t>(ids.begin(), ids.end()).size(), size_t(N));
    EXPECT_EQ(Post({0xFF}), 0);
    EXPECT_EQ(table.InProgress(), N);
    // A reply with no matching slot needs a free slot, and none is left.
    EXPECT_FALSE(table.WriteI(buffer.data(), 1, 0, 7, 0)); // no free slot for a fresh reply

    table.Clear(ids[10], 1);
    const uint16_t again = Post({0xFE});
    ASSERT_NE(again, 0);
    // Clearing one id frees its slot, and the next post reuses it.
    EXPECT_EQ(again % N, ids[10] % N);

    table.Clear();
    EXPECT_EQ(table.InProgress(), 0);
    // B bytes are accepted and B + 1 are refused, by both WriteO and WriteI.
    const Bytes full(B, 0x55), over(B + 1, 0x55);
    EXPECT_NE(Post(full), 0);
    EXPECT_EQ(Post(over), 0);
    EXPECT_TRUE(table.WriteI(full.data(), B, 0, 3, 1));
    EXPECT_FALSE(table.WriteI(over.data(), B + 1, 0, 4, 1));
    EXPECT_FALSE(table.WriteI(over.data(), B + 1, 0, 4, 0));
}

TEST_F(GprsTest, ResendsUnderNewWireIdsThenTimesOut) {
    const Bytes payload = {0x73, 0x00, 0x05};
    const uint16_t id = Post(payload, 0xC0A8010A);
    const uint16_t slot = id % N;
    Bytes sent;
    uint32_t tag = 0;
    ASSERT_EQ(TakeOut(&sent, &tag), id);
    EXPECT_EQ(sent, payload);
    EXPECT_EQ(tag, 0xC0A8010Au);
    // A sent request is not handed out again before its timer runs out.
    EXPECT_EQ(TakeOut(), -1);

    // Each resend gets a wire id N higher (id + N, then id + 2N), which still lands in the same
    // slot.
    const uint16_t expectedIds[] = {uint16_t(id + N), uint16_t(id + 2 * N)};
    for (uint16_t wire : expectedIds) {
        // After exactly T ms the slot is still Sent; one more ms queues it again.
        Advance(T); // exactly used up: not yet expired
        EXPECT_EQ(table.SlotState(slot), State::Sent);
        EXPECT_EQ(TakeOut(), -1);
        Advance(1);
        EXPECT_EQ(table.SlotState(slot), State::Queued);
        EXPECT_EQ(table.InProgress(), 1);
        ASSERT_EQ(TakeOut(&sent), wire);
        EXPECT_EQ(sent, payload);
        EXPECT_EQ(wire % N, slot);
    }
    // After A sends, the next expiry marks the slot TimedOut, removes it from InProgress and
    // counts it in TimeOuts.
    Advance(T + 1);
    EXPECT_EQ(table.SlotState(slot), State::TimedOut);
    EXPECT_EQ(table.InProgress(), 0);
    EXPECT_EQ(table.TimeOuts(), 1);
    EXPECT_EQ(TakeOut(), -1);

    std::vector<std::string> log;
    // PollReply reports timeouts as -1 and logs one line.
    EXPECT_EQ(Poll(&log), -1);
    EXPECT_EQ(log, std::vector<std::string>{"**** TimeOuts ****"});
    Advance(10 * T); // a timed-out slot stays so until cleared
    EXPECT_EQ(table.TimeOuts(), 1);
    table.Clear();
    EXPECT_EQ(Poll(), -2);
}

TEST_F(GprsTest, TimerLoadsFollowTheMultiplierAndTimeSteps) {
    table.TimeoutMultiplier = 5.0;
    const uint16_t id = Post({1});
    // The timer load is T times the multiplier: 12000 * 5 = 60000.
    EXPECT_EQ(table.SlotTimer(id % N), 60000);
    EXPECT_EQ(table.SlotAttempts(id % N), A);
    ASSERT_EQ(TakeOut(), id);
    for (int pass = 0; pass < 272; ++pass) {
        // 272 steps of 220 leave 60000 - 59840 = 160, so the slot stays Sent until the next step.
        table.Time(220);
    }
    EXPECT_EQ(table.SlotTimer(id % N), 60000 - 272 * 220);
    table.Time(220); // 60000 - 273 * 220 < 0
    EXPECT_EQ(table.SlotState(id % N), State::Queued);
    EXPECT_EQ(table.SlotAttempts(id % N), A - 1);

    table.TimeoutMultiplier = 0.33333;
    ASSERT_EQ(TakeOut(), id + N);
    table.NewTime();
    EXPECT_EQ(table.SlotTimer(id % N), 3999); // 12000 * 0.33333 = 3999.96, truncated
}

// A reply to the second send (id + N) lands in the first send's slot, and NextIn reports the
// reply's own id.
TEST_F(GprsTest, ReplyToALaterSendLandsInTheFirstSendsSlot) {
    const uint16_t id = Post({0x73});
    ASSERT_EQ(TakeOut(), id);
    Advance(T + 1);
    const int second = TakeOut();
    ASSERT_EQ(second, id + N);

    const Bytes reply = {0x73, 0x00, 0x05, 0x11};
    ASSERT_TRUE(
        table.WriteI(reply.data(), uint16_t(reply.size()), 0xC0A8010A, uint16_t(second), 1));
    EXPECT_EQ(table.SlotState(id % N), State::Ready);
    EXPECT_EQ(table.InProgress(), 0);
    EXPECT_EQ(table.Ready(), 1);

    uint16_t length = 0, gotId = 0, kind = 0;
    uint32_t tag = 0;
    ASSERT_TRUE(table.NextIn(buffer.data(), &length, &tag, &gotId, &kind));
    EXPECT_EQ(gotId, second);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(tag, 0xC0A8010Au);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), reply);
    EXPECT_EQ(table.Ready(), 1); // stays until cleared

    uint32_t polledTag = 0;
    // PollReply returns the reply's length and tag and frees the slot.
    EXPECT_EQ(table.PollReply(buffer.data(), &polledTag, {}, {}), int(reply.size()));
    EXPECT_EQ(polledTag, 0xC0A8010Au);
    EXPECT_EQ(table.SlotState(id % N), State::Free);
    EXPECT_EQ(Poll(), -2);
}

// After Clear, a reply for an old id still takes a free slot and reaches PollReply.
TEST_F(GprsTest, LateReplyAfterClearIsStillDelivered) {
    const uint16_t id = Post({0x73});
    ASSERT_EQ(TakeOut(), id);
    table.Clear();
    const Bytes reply = {9, 8, 7};
    ASSERT_TRUE(table.WriteI(reply.data(), 3, 0, id, 1));
    EXPECT_EQ(Poll(), 3);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), reply);
}

TEST_F(GprsTest, PollingStepLogsUnsolicitedFramesAndWaitsWhileBusy) {
    const Bytes unsolicited = {0x00, 0xAB, 0x5E};
    // A frame written with kind 0 is logged as dashed hex bytes and is not counted as Ready.
    ASSERT_TRUE(table.WriteI(unsolicited.data(), 3, 0x01020304, 0x1234, 0));
    std::vector<std::string> log;
    int waits = 0;
    EXPECT_EQ(Poll(&log, &waits), -2);
    EXPECT_EQ(log, std::vector<std::string>{"00-AB-5E-"});
    EXPECT_EQ(table.Ready(), 0);

    Post({1});
    // With a request queued, PollReply returns 0 and calls the wait callback once.
    EXPECT_EQ(Poll(&log, &waits), 0);
    EXPECT_EQ(waits, 1);
    ASSERT_NE(TakeOut(), -1);
    EXPECT_EQ(TakeOut(), -1);
    EXPECT_EQ(Poll(&log, &waits), 0); // Sent still counts as outstanding
    EXPECT_EQ(waits, 2);
}

TEST_F(GprsTest, ClearByIdAndKind) {
    // Two replies share one id but differ in kind; Clear removes only the entry matching both.
    ASSERT_TRUE(table.WriteI(buffer.data(), 1, 0, 0x0101, 0));
    ASSERT_TRUE(table.WriteI(buffer.data(), 1, 0, 0x0101, 2));
    ASSERT_EQ(table.Ready(), 2);
    table.Clear(0x0101, 3); // no match: nothing happens
    table.Clear(0x0202, 2);
    EXPECT_EQ(table.Ready(), 2);
    table.Clear(0x0101, 2);
    EXPECT_EQ(table.Ready(), 1);
    uint16_t kind = 9;
    uint16_t length = 0, id = 0;
    uint32_t tag = 0;
    ASSERT_TRUE(table.NextIn(buffer.data(), &length, &tag, &id, &kind));
    EXPECT_EQ(kind, 0);
    table.Clear(0x0101, 0);
    EXPECT_EQ(table.Ready(), 0);
}

TEST(Gprs, FreshReplyUsesAFreeSlotFoundOnTheLastProbe) {
    int64_t clock = 0;
    TOrv_GPRS small(4, 8, 100, 1, [&clock] { return clock; });
    const uint8_t payload[1] = {0};
    uint16_t last = 0;
    for (int i = 0; i < 4; ++i) {
        last = small.WriteO(payload, 1, 0, 1);
    }
    // Only the slot of the last id is free: probes 1..3 hit busy slots, probe 4 finds it.
    small.Clear(last, 1);
    // 0x0700 matches no request, so the reply must probe for the single free slot.
    ASSERT_TRUE(small.WriteI(payload, 1, 0, 0x0700, 0));
    EXPECT_EQ(small.SlotState(last % 4), State::Ready);
    EXPECT_EQ(small.InProgress(), 3);
}

// Several editors post, several link threads answer, one poller collects: every request
// is answered exactly once.
TEST(Gprs, ConcurrentPostersLinksAndPoller) {
    // Built without a clock lambda: 16 slots, 64-byte buffers, 1000 ms and one attempt.
    TOrv_GPRS table(16, 64, 1000, 1);
    constexpr int Posters = 4;
    constexpr int PerPoster = 2000;
    std::atomic<int> received{0};
    std::atomic<bool> done{false};
    std::vector<int> seen(Posters * PerPoster, 0);

    std::vector<std::thread> threads;
    for (int p = 0; p < Posters; ++p) {
        threads.emplace_back([&table, p] {
            for (int i = 0; i < PerPoster; ++i) {
                const int value = p * PerPoster + i;
                const uint8_t payload[2] = {uint8_t(value >> 8), uint8_t(value)};
                // WriteO returns 0 while all 16 slots are taken, so posters yield and retry.
                while (table.WriteO(payload, 2, uint32_t(value), 1) == 0) {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (int l = 0; l < 2; ++l) {
        threads.emplace_back([&table, &done] {
            uint8_t buffer[64];
            while (!done) {
                uint16_t length = 0, id = 0;
                uint32_t tag = 0;
                if (table.NextOut(buffer, &length, &tag, &id)) {
                    // Each link echoes the request back as its reply, with the same id and tag.
                    ASSERT_TRUE(table.WriteI(buffer, length, tag, id, 1));
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    std::thread poller([&] {
        uint8_t buffer[64];
        while (received < Posters * PerPoster) {
            uint16_t length = 0, id = 0, kind = 0;
            uint32_t tag = 0;
            if (table.NextIn(buffer, &length, &tag, &id, &kind)) {
                // Clears at once so the slot is freed for the posters. The two payload bytes
                // encode the value high byte first, and the tag must equal it.
                table.Clear(id, kind);
                ASSERT_EQ(length, 2);
                const int value = buffer[0] << 8 | buffer[1];
                ASSERT_EQ(uint32_t(value), tag);
                ++seen[size_t(value)];
                ++received;
            } else {
                std::this_thread::yield();
            }
        }
    });
    poller.join();
    // Set only once every reply has arrived, so the link threads can leave their loops.
    done = true;
    for (auto& t : threads) {
        t.join();
    }
    for (size_t v = 0; v < seen.size(); ++v) {
        ASSERT_EQ(seen[v], 1) << v;
    }
    // Once every reply is collected and cleared, no slot may be busy, ready or timed out.
    EXPECT_EQ(table.InProgress() + table.Ready() + table.TimeOuts(), 0);
}

} // namespace
