// Frame codec, exchange table and queue costs on the sizes the module protocol uses.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "common/framing/gprs.h"
#include "common/framing/queue.h"
#include "common/framing/rtu.h"

namespace {

// One program row as the module sends it: 25 bytes, with a few bytes that need stuffing.
std::array<uint8_t, 25> RowRecord() {
    // The fill wraps at 256, so row 16 becomes 0x110 truncated to 0x10; positions 3, 9 and 17 are
    // then overwritten after the fill, so they keep the chosen values.
    std::array<uint8_t, 25> row{};
    for (size_t i = 0; i < row.size(); ++i) {
        row[i] = uint8_t(0x11 * i);
    }
    row[3] = 0x7C;
    row[9] = 0x2B;
    row[17] = 0x5E;
    return row;
}

void BM_Crc25(benchmark::State& state) {
    const auto row = RowRecord();
    TOrv_RTU rtu;
    for (auto _ : state) {
        // DoNotOptimize keeps the returned CRC alive, so the 25-byte computation cannot be dropped
        // as unused.
        benchmark::DoNotOptimize(rtu.CountCRC(row.data(), uint16_t(row.size())));
    }
    // Throughput is iterations times 25; for example, 1,000,000 iterations count as 25,000,000
    // bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(row.size()));
}
BENCHMARK(BM_Crc25);

void BM_MakeQuillRS25(benchmark::State& state) {
    const auto row = RowRecord();
    TOrv_RTU rtu;
    std::vector<uint8_t> frame(TOrv_RTU::MaxRSFrame(row.size()));
    for (auto _ : state) {
        // The frame buffer comes from MaxRSFrame for the row length, so each encode writes into
        // memory that is already allocated and no allocation is timed.
        benchmark::DoNotOptimize(rtu.MakeQuillRS(frame.data(), row.data(), uint16_t(row.size())));
        // ClobberMemory makes the writes into the frame count as observable, so the encoding is
        // not elided between iterations.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MakeQuillRS25);

void BM_ReadQuillRS25(benchmark::State& state) {
    const auto row = RowRecord();
    TOrv_RTU rtu;
    std::vector<uint8_t> frame(TOrv_RTU::MaxRSFrame(row.size()));
    // The frame is encoded once, outside the loop. m is its encoded length, and each iteration
    // decodes those same m bytes into out, capped at out.size().
    const uint16_t m = rtu.MakeQuillRS(frame.data(), row.data(), uint16_t(row.size()));
    std::array<uint8_t, 25> out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(rtu.ReadQuillRS(out.data(), frame.data(), m, out.size()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadQuillRS25);

// One whole exchange as editor and link thread see it: post, take out, reply, poll, free.
void BM_ExchangeCycle(benchmark::State& state) {
    TOrv_GPRS table(64, 1536, 12000, 3);
    const auto row = RowRecord();
    std::vector<uint8_t> buffer(1536);
    for (auto _ : state) {
        table.WriteO(row.data(), 3, 0xC0A8010A, 1);
        uint16_t length = 0, id = 0, kind = 0;
        uint32_t tag = 0;
        // NextOut hands back the tag and id that WriteI then quotes, so the reply is paired with
        // the posted request. Clear, keyed by the id and kind from NextIn, ends the cycle.
        table.NextOut(buffer.data(), &length, &tag, &id, &kind);
        table.WriteI(row.data(), uint16_t(row.size()), tag, id, 1);
        table.NextIn(buffer.data(), &length, &tag, &id, &kind);
        table.Clear(id, kind);
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_ExchangeCycle);

void BM_QueueWriteRead(benchmark::State& state) {
    const auto size = uint16_t(state.range(0));
    TOrv_Queue queue("Rx", 32, 4096);
    std::vector<uint8_t> data(size, 0x41);
    std::vector<uint8_t> dest(4097);
    for (auto _ : state) {
        // Each Write is read straight back, so the queue holds at most one record at a time. The
        // 4097-byte destination leaves one byte beyond the 4096 read limit.
        queue.Write(data.data(), size, 1);
        benchmark::DoNotOptimize(queue.Read(dest.data(), 4096));
    }
    // Only the written size is counted, once per iteration, for both the 25 and the 1536 argument.
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_QueueWriteRead)->Arg(25)->Arg(1536);

} // namespace
