// Event costs: a set/wait round trip between two threads, WaitAny over mixed events, and
// the CPU a thread spends while it waits idle on an event.

#include "common/platform/event.h"
#include "tests/support/shared_home.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sys/resource.h>
#include <thread>

namespace {

using vx::test::SharedHome;

// Ping-pong: the main thread sets `ping` and waits for `pong`; a second thread answers.
template <typename MakeEvent> void RoundTrip(benchmark::State& state, MakeEvent make) {
    SharedHome home;
    std::unique_ptr<vx::EventBase> ping = make("ping");
    std::unique_ptr<vx::EventBase> pong = make("pong");
    std::atomic<bool> stop{false};
    std::thread answer([&] {
        while (ping->Wait(vx::kInfinite) && !stop) {
            pong->Set();
        }
    });
    for (auto _ : state) {
        ping->Set();
        pong->Wait(vx::kInfinite);
    }
    stop = true;
    ping->Set();
    answer.join();
}

void BM_RoundTripLocal(benchmark::State& state) {
    RoundTrip(state, [](const char*) { return std::make_unique<vx::Event>(); });
}
BENCHMARK(BM_RoundTripLocal)->UseRealTime();

void BM_RoundTripNamed(benchmark::State& state) {
    RoundTrip(state, [](const char* name) {
        std::unique_ptr<vx::EventBase> event = vx::NamedEvent::Create(name, false, false);
        return event;
    });
}
BENCHMARK(BM_RoundTripNamed)->UseRealTime();

// Set then WaitAny over four events (two named, two local) with the last one signalled:
// the uncontended path, no sleeping.
void BM_WaitAnySignalled(benchmark::State& state) {
    SharedHome home;
    vx::Event local0;
    vx::Event local1;
    std::unique_ptr<vx::NamedEvent> named2 = vx::NamedEvent::Create("a2", false, false);
    std::unique_ptr<vx::NamedEvent> named3 = vx::NamedEvent::Create("a3", false, false);
    for (auto _ : state) {
        named3->Set();
        benchmark::DoNotOptimize(vx::WaitAny({local0, local1, *named2, *named3}, 0));
    }
}
BENCHMARK(BM_WaitAnySignalled);

// Round trip where the answering thread sleeps in WaitAny (futex_waitv) on a named and a
// local event.
void BM_RoundTripWaitAny(benchmark::State& state) {
    SharedHome home;
    std::unique_ptr<vx::NamedEvent> ping = vx::NamedEvent::Create("ping", false, false);
    vx::Event quit;
    vx::Event pong;
    std::thread answer([&] {
        while (vx::WaitAny({quit, *ping}, vx::kInfinite) == 1) {
            pong.Set();
        }
    });
    for (auto _ : state) {
        ping->Set();
        pong.Wait(vx::kInfinite);
    }
    quit.Set();
    answer.join();
}
BENCHMARK(BM_RoundTripWaitAny)->UseRealTime();

// A thread blocked for 2 s in WaitAny on a named and a local event: its own CPU time
// (RUSAGE_THREAD) is reported as idle_cpu_us.
void BM_IdleWaitCpu(benchmark::State& state) {
    SharedHome home;
    std::unique_ptr<vx::NamedEvent> named = vx::NamedEvent::Create("idle", false, false);
    vx::Event local;
    double cpuMicroseconds = 0;
    for (auto _ : state) {
        std::thread waiter([&] {
            vx::WaitAny({local, *named}, 2000);
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            cpuMicroseconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        });
        waiter.join();
    }
    state.counters["idle_cpu_us"] = cpuMicroseconds;
}
BENCHMARK(BM_IdleWaitCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
