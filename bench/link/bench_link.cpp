// Figures of the link thread: 1024-row write and read through socket mode (the real channel
// window and its UDP socket, vxsim on loopback) and through modem mode (the link thread's own
// PPP over a line paced at 115200 baud by the PPP test peer, which forwards to vxsim).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "common/services/settings.h"
#include "engine/channel/txrx_wnd.h"
#include "engine/link/pppthrd.h"
#include "link_host.h"
#include "module_session.h"
#include "tool_process.h"

namespace {

using vx::test::Row;

constexpr int Rows = 1024;
constexpr int Baud = 115200;
// A fixed 220 ms pass carries at most one datagram each way: one pass per row at best.
constexpr double FixedPassSeconds = Rows * 0.220;

std::string Sibling(const char* name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

std::vector<Row> Program() {
    std::vector<Row> rows(Rows);
    for (int r = 0; r < Rows; ++r) {
        Row& row = rows[size_t(r)];
        row.fill(0);
        row[0] = 0x73;
        row[1] = uint8_t(r >> 8);
        row[2] = uint8_t(r);
        row[4] = uint8_t(r % 64);
        row[10] = uint8_t(r);
    }
    return rows;
}

// One settings folder for the whole run.
struct Home {
    Home() {
        path =
            std::filesystem::temp_directory_path() / ("vx-bench-link-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        setenv("VX_HOME", path.c_str(), 1);
        setenv("LC_ALL", "C", 1);
        setenv("VX_LANG_DIR", path.c_str(), 1);
        INIT_KEY();
    }
    ~Home() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

Home& TheHome() {
    static Home home;
    return home;
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_link";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication app(argc, argv);
    return app;
}

// `lineBytes` (modem mode) counts the bytes on the line, for the wire time of the iterations.
void Run(benchmark::State& state, vx::test::ModuleSession& session, bool write,
         const std::function<uint64_t()>& lineBytes = {}) {
    const std::vector<Row> program = Program();
    if (!session.Access("vxsim") || !session.WriteRows(program)) {
        state.SkipWithError("module not reachable");
        return;
    }
    std::vector<Row> read;
    uint64_t bytes = 0;
    const uint64_t lineBefore = lineBytes ? lineBytes() : 0;
    for (auto _ : state) {
        const uint64_t before = session.Bytes();
        const bool ok = write ? session.WriteRows(program) : session.ReadRows(Rows, read);
        bytes = session.Bytes() - before;
        if (!ok) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    state.counters["payload_bytes"] = double(bytes);
    if (lineBytes) {
        // Wire time of everything both sides put on the line during the iterations.
        state.counters["wire_s"] = benchmark::Counter(double(lineBytes() - lineBefore) * 10 / Baud,
                                                      benchmark::Counter::kAvgIterations);
    }
}

void SocketMode(benchmark::State& state, bool write) {
    TheHome();
    App();
    const std::string engine = vx::test::RandomLoopback();
    const std::string module = vx::test::RandomLoopback();
    vx::test::ToolProcess sim(Sibling("vxsim"), {"--udp", module + ":7110", "--password", "vxsim"});
    if (!sim.WaitForLine("ready", 20000)) {
        state.SkipWithError("vxsim did not start");
        return;
    }
    setenv("VX_UDP_BIND", engine.c_str(), 1);
    SET_INT_KEY("Settings", "SocketUDP", 1);
    SET_INT_KEY("Settings", "Internet", 1);
    SET_INT_KEY("Settings", "ModemCom", 0);
    auto record = std::make_unique<_F_TxRx_mapping>();
    vx::TTxRxFrm channel(0, 1, record.get());
    // The editor's poll runs the window's messages: it sleeps until one comes (the socket's
    // and the link thread's work arrive as messages), at least every 2 ms.
    QTimer beat;
    beat.start(2);
    vx::test::ModuleSession session(channel.Exchange(), vx::test::Address(module), [](int) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    });
    Run(state, session, write);
    state.counters["fixed_220ms_pass_s"] = FixedPassSeconds;
}

void ModemMode(benchmark::State& state, bool write) {
    TheHome();
    const std::string module = vx::test::RandomLoopback();
    vx::test::ToolProcess sim(Sibling("vxsim"), {"--udp", module + ":7110", "--password", "vxsim"});
    if (!sim.WaitForLine("ready", 20000)) {
        state.SkipWithError("vxsim did not start");
        return;
    }
    SET_INT_KEY("Settings", "InPPP", 0);
    SET_CODE_KEY("Settings", "UserPPP", "user", vx::kStorePassPhrase);
    SET_CODE_KEY("Settings", "PasswordPPP", "secret", vx::kStorePassPhrase);
    vx::test::LinkHost host;
    if (!host.AttachLine(Sibling("ppp_peer"),
                         {"--baud", std::to_string(Baud), "--module", module + ":7110"})) {
        state.SkipWithError("ppp_peer did not start");
        return;
    }
    host.TrMapp().GprsOn = 1;
    host.TrMapp().Rq = TXRX_RQ_PPP_LOGIN;
    vx::TPppThrd thread(host);
    thread.Resume();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (host.TrMapp().PppUp == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    vx::test::ModuleSession session(host.Exchange(), vx::test::Address(module),
                                    [&](int ms) { host.DoneEvent().Wait(uint32_t(ms)); });
    Run(state, session, write, [&] { return host.LineBytes(); });
    thread.Stop();
    host.DetachLine();
}

void BM_SocketWrite1024(benchmark::State& state) {
    SocketMode(state, true);
}
void BM_SocketRead1024(benchmark::State& state) {
    SocketMode(state, false);
}
void BM_ModemWrite1024(benchmark::State& state) {
    ModemMode(state, true);
}
void BM_ModemRead1024(benchmark::State& state) {
    ModemMode(state, false);
}

BENCHMARK(BM_SocketWrite1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SocketRead1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ModemWrite1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ModemRead1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
