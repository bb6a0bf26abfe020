// A channel on a pseudo-terminal: the CPU an open channel uses while nothing happens (all
// its threads and its window timer running), and the round trip of one RS frame from the
// transmit queue through the line to a peer and back into the receive queue.

#include "common/services/settings.h"
#include "engine/channel/txrx_wnd.h"
#include "tests/common/comm/pty_pair.h"
#include "tests/support/shared_home.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

const std::string kRequest("\x7C\x27\x01\x00\x03\x71\x01\x0E\x9D\xD8", 10);
const std::string kReply("\x7C\x27\x01\x00\x01\x06\x00\x00", 8);

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_channel";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QApplication app(argc, argv);
    }
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Channel 0 on a pty in a settings folder of its own.
struct BenchChannel {
    BenchChannel() {
        EnsureApplication();
        // Built-in texts; nothing is written next to the programs.
        setenv("VX_LANG_DIR", languageDir.path().c_str(), 1);
        INIT_KEY();
        SET_INT_KEY("Settings", "RS_Com", 3);
        SET_KEY("Settings", "ComDevice3", pty.path().c_str());
        channel = std::make_unique<vx::TTxRxFrm>(0, 0, record.get());
    }
    ~BenchChannel() {
        channel->SetClosing();
        channel.reset();
    }

    vx::test::SharedHome home;
    vx::test::TempDir languageDir;
    vx::test::PtyPair pty;
    std::unique_ptr<_F_TxRx_mapping> record = std::make_unique<_F_TxRx_mapping>();
    std::unique_ptr<vx::TTxRxFrm> channel;
};

// Runs the event loop for 30 s with the channel open and idle.
void BM_IdleChannelCpu(benchmark::State& state) {
    BenchChannel bench;
    double percent = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        const double before = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        loop.exec();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        percent = 100.0 * (CpuSeconds() - before) / wall;
    }
    state.counters["cpu_percent_of_one_core"] = percent;
}
BENCHMARK(BM_IdleChannelCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The peer answers every request frame at once.
void BM_PtyRoundTrip(benchmark::State& state) {
    BenchChannel bench;
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        std::string pending;
        while (!stop) {
            pollfd fd{bench.pty.master(), POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0) {
                continue;
            }
            char buffer[256];
            const ssize_t n = read(bench.pty.master(), buffer, sizeof buffer);
            if (n <= 0) {
                continue;
            }
            pending.append(buffer, size_t(n));
            while (pending.size() >= kRequest.size()) {
                pending.erase(0, kRequest.size());
                bench.pty.Send(kReply);
            }
        }
    });
    TOrv_Queue& rx = bench.channel->Rx();
    uint8_t reply[4097];
    int64_t count = 0;
    for (auto _ : state) {
        bench.channel->Tx().Write(kRequest.data(), uint16_t(kRequest.size()));
        uint16_t length = 0;
        while ((length = rx.Read(reply, 4096)) == 0) {
            if (!rx.DataEvent.Wait(2000)) {
                state.SkipWithError("no reply within 2 s");
                break;
            }
        }
        if (length != kReply.size()) {
            state.SkipWithError("reply frame not delivered whole");
            break;
        }
        if (++count % 64 == 0) {
            // The monitor's display records are drained on the window thread.
            state.PauseTiming();
            QApplication::processEvents();
            state.ResumeTiming();
        }
    }
    stop = true;
    peer.join();
    // Wire time of request and reply at 115200 baud, 10 bits a byte.
    state.counters["wire_ms_115200"] =
        double(kRequest.size() + kReply.size()) * 10.0 / 115200.0 * 1000.0;
}
BENCHMARK(BM_PtyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

} // namespace
