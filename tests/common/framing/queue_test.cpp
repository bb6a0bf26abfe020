/*
 * Exercises TOrv_Queue, a bounded queue of records in which each write stores a byte payload plus
 * an optional tag, pointer, 32-bit value and 16-bit word, and each read hands them back in order.
 * The second constructor argument is the slot count, and a queue holds one record fewer than that;
 * the third bounds the record length. Fixture tests point the error log at a temporary home, so
 * overflow messages can be read back from its Error.Txt. Covered: capacity and wrap-around, the
 * data event, truncation on write and on read, how WriteDiv splits data into records, and a
 * many-thread run in which every record must arrive once.
 */
#include "common/framing/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/services/log.h"
#include "tests/support/temp_home.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes cycle through 'a'..'z', so index 26 is 'a' again; Pattern(3) is "abc". A misplaced or
// dropped byte then shows up when joined records are compared.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = uint8_t('a' + i % 26);
    }
    return b;
}

// Reads until Read returns 0 and collects each record length. The buffer is maximum + 1 bytes
// because a read can write one byte past maximum, as CutsLongRecordsOnWriteAndOnRead shows.
std::vector<uint16_t> Drain(TOrv_Queue& q, uint16_t maximum = 4096) {
    std::vector<uint16_t> lengths;
    Bytes dest(size_t(maximum) + 1);
    while (uint16_t n = q.Read(dest.data(), maximum)) {
        lengths.push_back(n);
    }
    return lengths;
}

// Each test routes the error log into its own temporary home and reads it back through ErrorFile.
// TearDown blanks the log names again before the home member is destroyed.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override { vx::SetLogFiles("", (home.path() / "Error.Txt").string(), ""); }
    void TearDown() override { vx::SetLogFiles("", "", ""); }
    std::string ErrorFile() const { return vx::test::ReadFileBytes(home.path() / "Error.Txt"); }

    vx::test::TempHome home;
};

// A ring of 4 slots takes 3 records. The refused fourth write returns 0, leaves Count at 3, and
// logs a line naming both the queue ("Tx") and the lost payload.
TEST_F(QueueTest, HoldsOneRecordLessThanItsRingAndReportsOverflow) {
    TOrv_Queue q("Tx", 4, 32);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(q.Write("rec", 3, uint8_t(i)), 3);
    }
    EXPECT_EQ(q.Count(), 3);
    EXPECT_EQ(q.Write("lost!", 5), 0);
    EXPECT_EQ(q.Count(), 3);
    const std::string error = ErrorFile();
    EXPECT_NE(error.find("Przepełnienie kolejki: Tx; lost!"), std::string::npos) << error;

    // 33 bytes is maximum 32 plus one; the read's terminator makes the STREQ below valid.
    uint8_t dest[33];
    uint8_t tag = 99;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(q.Read(dest, 32, &tag), 3);
        EXPECT_EQ(tag, i);
        EXPECT_STREQ(reinterpret_cast<char*>(dest), "rec");
    }
    // An empty read returns 0 and resets tag to 0, although the last record carried tag 2.
    EXPECT_EQ(q.Read(dest, 32, &tag), 0);
    EXPECT_EQ(tag, 0);
    // The ring wraps: after the reads the queue takes R - 1 records again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(q.Write("x", 1), 1);
    }
    // After three reads and three new writes the ring is full again, so a fourth write is refused.
    EXPECT_EQ(q.Write("y", 1), 0);
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.Read(dest, 32), 0);
}

// Write sets DataEvent; Wait(0) consumes it. A zero-length write stores nothing, leaves the event
// clear and logs no overflow.
TEST_F(QueueTest, RecordCarriesItsValuesAndSignalsTheEvent) {
    TOrv_Queue q("IP", 8, 64);
    EXPECT_FALSE(q.DataEvent.IsSet());
    int anchor = 0;
    ASSERT_EQ(q.Write("abc", 3, 7, reinterpret_cast<uintptr_t>(&anchor), 0xDEADBEEF, 0xBEEF), 3);
    EXPECT_TRUE(q.DataEvent.Wait(0));
    EXPECT_FALSE(q.DataEvent.Wait(0)); // auto-reset

    EXPECT_EQ(q.Write("", 0), 0); // refused silently
    EXPECT_FALSE(q.DataEvent.IsSet());
    EXPECT_EQ(q.Count(), 1);

    char dest[65];
    uint8_t tag = 0;
    uintptr_t pointer = 0;
    uint32_t value = 0;
    uint16_t word = 0;
    ASSERT_EQ(q.Read(dest, 64, &tag, &pointer, &value, &word), 3);
    EXPECT_STREQ(dest, "abc");
    EXPECT_EQ(tag, 7);
    EXPECT_EQ(pointer, reinterpret_cast<uintptr_t>(&anchor));
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_EQ(word, 0xBEEF);
    EXPECT_TRUE(ErrorFile().empty());
}

// Records hold at most 15 bytes when the third argument is 16: a 16-byte write keeps 15, and the
// read puts a 0 at dest[15].
TEST_F(QueueTest, CutsLongRecordsOnWriteAndOnRead) {
    TOrv_Queue q("Rx", 4, 16);
    const Bytes data = Pattern(16);
    EXPECT_EQ(q.Write(data.data(), 16), 15);
    Bytes dest(17, 0xEE);
    ASSERT_EQ(q.Read(dest.data(), 16), 15);
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 15), Bytes(data.begin(), data.begin() + 15));
    EXPECT_EQ(dest[15], 0);

    // A 10-byte record read with maximum 4 yields 4. The read fills 5 bytes of dest and drops the
    // other 6 bytes of the record, so the next read starts at "next".
    ASSERT_EQ(q.Write(data.data(), 10), 10);
    ASSERT_EQ(q.Write("next", 4), 4);
    dest.assign(5, 0xEE);
    ASSERT_EQ(q.Read(dest.data(), 4), 4);
    // maximum + 1 bytes: the data and the next byte of the cut record
    EXPECT_EQ(dest, (Bytes{'a', 'b', 'c', 'd', 'e'}));
    ASSERT_EQ(q.Read(dest.data(), 4), 4); // the rest of the cut record is gone
    // Comparing 5 bytes also checks the terminator written after "next".
    EXPECT_EQ(std::memcmp(dest.data(), "next", 5), 0);
}

// Each row lists the record lengths WriteDiv must produce; joining them must give back the input.
// With chunk 64, a carriage return at index 17 or 20 starts a new record (100 bytes with the CR at
// 20 give 20, 64, 16). A CR at 16 or 10 does not. A CR at 70 is only 6 bytes into the second
// chunk, so it causes no split. Chunk 0 stores nothing. WholeRecords makes one record of
// everything, whatever the chunk or CR.
TEST_F(QueueTest, WriteDivSplitsAtChunksAndLateCarriageReturns) {
    const auto withCr = [](size_t n, size_t at) {
        Bytes b = Pattern(n);
        b[at] = 0x0D;
        return b;
    };
    const struct {
        const char* name;
        Bytes data;
        uint16_t chunk;
        bool whole;
        std::vector<uint16_t> records;
    } table[] = {
        {"chunks", Pattern(100), 64, false, {64, 36}},
        {"exact chunk", Pattern(64), 64, false, {64}},
        {"cr at 20", withCr(100, 20), 64, false, {20, 64, 16}},
        {"cr at 17", withCr(40, 17), 64, false, {17, 23}},
        {"cr at 16 stays", withCr(40, 16), 64, false, {40}},
        {"cr at 10 stays", withCr(100, 10), 64, false, {64, 36}},
        {"cr past the chunk", withCr(100, 70), 64, false, {64, 36}},
        {"chunk of one", Pattern(3), 1, false, {1, 1, 1}},
        {"chunk of zero", Pattern(10), 0, false, {}},
        {"whole records", withCr(100, 20), 8, true, {100}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        TOrv_Queue q("Gi", 16, 256);
        q.WholeRecords = row.whole;
        // The sum is kept as uint16_t so it wraps the same way as WriteDiv's return value.
        uint16_t sum = 0;
        for (uint16_t n : row.records) {
            sum = uint16_t(sum + n);
        }
        EXPECT_EQ(q.WriteDiv(row.data.data(), uint16_t(row.data.size()), 5, row.chunk), sum);
        Bytes dest(257);
        Bytes joined;
        uint8_t tag = 0;
        std::vector<uint16_t> lengths;
        while (uint16_t n = q.Read(dest.data(), 256, &tag)) {
            EXPECT_EQ(tag, 5);
            lengths.push_back(n);
            joined.insert(joined.end(), dest.begin(), dest.begin() + n);
        }
        EXPECT_EQ(lengths, row.records);
        // With no records, joined stays empty and cannot equal the input, so only the lengths are
        // checked.
        if (!row.records.empty()) {
            EXPECT_EQ(joined, row.data);
        }
    }
}

// Three slots hold two records, so only two 30-byte chunks fit. WriteDiv reports 60, not 100, and
// the third chunk is logged as an overflow.
TEST_F(QueueTest, WriteDivReportsWhatAFullQueueTookIn) {
    TOrv_Queue q("Tx", 3, 64);
    EXPECT_EQ(q.WriteDiv(Pattern(100).data(), 100, 0, 30), 60);
    EXPECT_EQ(Drain(q), (std::vector<uint16_t>{30, 30}));
    EXPECT_NE(ErrorFile().find("Przepełnienie kolejki"), std::string::npos);
}

// Many writers and readers at once: every record arrives exactly once and intact.
TEST(Queue, ConcurrentWritersAndReaders) {
    vx::test::TempHome home;
    TOrv_Queue q("Dsp", 16, 32);
    constexpr int Writers = 4;
    constexpr int PerWriter = 5000;
    constexpr int Total = Writers * PerWriter;
    std::atomic<int> received{0};
    std::vector<std::atomic<int>> seen(Total);

    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w) {
        threads.emplace_back([&q, w] {
            for (int i = 0; i < PerWriter; ++i) {
                const uint32_t value = uint32_t(w * PerWriter + i);
                char text[16];
                const int n = std::snprintf(text, sizeof text, "%u", value);
                // Write returns 0 while the 15 usable slots are full; the writer yields and
                // retries instead of losing the record.
                while (q.Write(text, uint16_t(n), uint8_t(w), 0, value) == 0) {
                    std::this_thread::yield();
                }
            }
        });
    }
    std::atomic<bool> intact{true};
    for (int r = 0; r < 3; ++r) {
        // Three readers share one auto-reset event, so one reader's Wait can consume a signal
        // meant for data another will read. The 5 ms timeout makes every reader look at the queue
        // again anyway. Readers stop once received reaches Total.
        threads.emplace_back([&] {
            char dest[33];
            while (received < Total) {
                q.DataEvent.Wait(5);
                uint8_t tag = 0;
                uint32_t value = 0;
                while (uint16_t n = q.Read(dest, 32, &tag, nullptr, &value)) {
                    // A record is intact only when its text matches its value and the value falls
                    // in the range of the writer named by the tag.
                    if (std::to_string(value) != std::string(dest, n) || value / PerWriter != tag) {
                        intact = false;
                    }
                    ++seen[value];
                    ++received;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_TRUE(intact);
    for (int v = 0; v < Total; ++v) {
        // Every value must have been counted exactly once: no loss and no duplicate across
        // readers.
        ASSERT_EQ(seen[size_t(v)], 1) << v;
    }
    EXPECT_EQ(q.Count(), 0);
}

} // namespace
