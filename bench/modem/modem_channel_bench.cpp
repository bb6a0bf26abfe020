// Figures of the GSM modem thread in a real channel window against modemsim without delays:
// the time from opening the channel to "W sieci GSM", and the CPU an idle logged-on channel
// uses over 60 s (refresh every 27 passes).
#include "tests/engine/modem/modem_channel.h"

#include <QApplication>
#include <QTest>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>

namespace {

using vx::test::ModemChannel;

// The same two CRLF-terminated commands are given to the modem channel in both benchmarks.
const std::string kScript = "AT+CREG=1\r\nAT+CMEE=0\r\n";

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_modem";
    static char* argv[] = {name, nullptr};
    // The offscreen platform is set only when none is chosen in the environment. The static
    // application is created on the first call and reused by later ones.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication application(argc, argv);
}

bool LoggedOn(ModemChannel& c) {
    return ModemChannel::WaitFor(
        [&] {
            // LoggedOn is loaded through atomic_ref, and both it and the shown text must hold
            // before WaitFor succeeds within 60000 ms.
            return std::atomic_ref<uint8_t>(c.Record().LoggedOn).load() == 1 &&
                   c.Shows("W sieci GSM");
        },
        60000);
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_ChannelOpenToGsmNetwork(benchmark::State& state) {
    EnsureApplication();
    for (auto _ : state) {
        // A fresh channel is built for each iteration. The clock starts after construction, so
        // only Open through log-on is timed.
        ModemChannel channel({.script = kScript});
        const auto start = std::chrono::steady_clock::now();
        if (!channel.Open() || !LoggedOn(channel)) {
            state.SkipWithError("the channel did not log on");
            break;
        }
        // UseManualTime makes this value the iteration's time; without it the iteration would have
        // no reported time.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ChannelOpenToGsmNetwork)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_IdleLoggedOnChannelCpu(benchmark::State& state) {
    EnsureApplication();
    const int seconds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ModemChannel channel({.script = kScript});
        if (!channel.Open() || !LoggedOn(channel)) {
            state.SkipWithError("the channel did not log on");
            break;
        }
        // CPU is sampled only after log-on, and qWait keeps the event loop running. For example,
        // 0.3 s of CPU over 60 s gives 0.5 percent.
        const double before = CpuSeconds();
        QTest::qWait(seconds * 1000);
        const double used = CpuSeconds() - before;
        state.counters["cpu_percent_of_one_core"] = 100.0 * used / seconds;
        // This is the number Received reports for AT+CSQ on this channel.
        state.counters["refreshes"] = channel.Received("AT+CSQ");
    }
}
BENCHMARK(BM_IdleLoggedOnChannelCpu)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
