// How quickly the editor window repaints while a read runs: the program grid is asked to
// repaint every 10 ms during a 256-row read on channel 0 (vxsim replying at the wire time of
// 9600 baud), and the delay from each request to its paint is measured. Counters: the
// largest and the mean delay in ms, and the paints seen. The engine attaches to VX_HOME when
// it is loaded, so the program restarts itself once with a settings folder of its own.

#include "common/dialogs/info.h"
#include "common/services/settings.h"
#include "editor/operations/module_commands.h"
#include "editor/window/pmain.h"
#include "editor/window/program_view.h"
#include "engine/attach.h"
#include "tests/e2e/sim_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class PaintClock : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && asked >= 0) {
            const qint64 delay = clock.nsecsElapsed() - asked;
            worst = std::max(worst, delay);
            total += delay;
            ++paints;
            asked = -1;
        }
        return QObject::eventFilter(watched, event);
    }
    QElapsedTimer clock;
    qint64 asked = -1;
    qint64 worst = 0;
    qint64 total = 0;
    int paints = 0;
};

void BM_RepaintDuringRead(benchmark::State& state) {
    vx::test::TempDir work;
    std::string program;
    char line[128];
    for (int r = 1; r <= 256; ++r) {
        std::snprintf(line, sizeof line,
                      "0x%04x 0x000A 0x00000001 0x05000001 0x00000000 0x05000101 0x08000012\r\n",
                      r);
        program += line;
    }
    vx::test::WriteFileBytes(work.path() / "module.VXp", program);
    for (const char* name : {"Function.VXf", "Var.VXv"}) {
        fs::copy_file(vx::test::SourceDir() / "data" / "demo" / name, work.path() / name);
    }
    fs::current_path(work.path());
    vx::test::SimProcess sim({"--no-udp", "--link", (work.path() / "tty").string(), "--password",
                              "tajne", "--baud", "9600", "--program",
                              (work.path() / "module.VXp").string()});
    if (!sim.Started()) {
        state.SkipWithError("vxsim did not start");
        return;
    }
    SET_INT_KEY("Settings", "LocalRS", 1);
    SET_INT_KEY("Settings", "RS_Com", 1);
    SET_KEY("Settings", "ComDevice1", (work.path() / "tty").c_str());
    SET_CODE_KEY("Settings", "SelPass", "tajne", vx::kStorePassPhrase);
    TFrmPrg window;
    window.show();
    auto* commands = window.findChild<vx::ModuleCommands*>("ModuleCommands");
    commands->cm_connectClick();
    PaintClock paint;
    window.Program->viewport()->installEventFilter(&paint);
    paint.clock.start();
    QTimer ask;
    ask.setInterval(10);
    QObject::connect(&ask, &QTimer::timeout, [&] {
        if (paint.asked < 0) {
            paint.asked = paint.clock.nsecsElapsed();
            window.Program->viewport()->update();
        }
        // The closing information window closes itself; answer it at once.
        if (auto* info = qobject_cast<TInfo*>(QApplication::activeModalWidget())) {
            info->accept();
        }
    });
    for (auto _ : state) {
        ask.start();
        commands->cm_readClick();
        ask.stop();
    }
    state.counters["worst_ms"] = double(paint.worst) / 1e6;
    state.counters["mean_ms"] = paint.paints > 0 ? double(paint.total) / paint.paints / 1e6 : 0;
    state.counters["paints"] = paint.paints;
    state.counters["rows"] = window.Grid().Cell(vx::ColFunction, 256).empty() ? 0 : 256;
    commands->cm_connectClick();
}

BENCHMARK(BM_RepaintDuringRead)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("VX_BENCH_CHILD") == nullptr) {
        vx::test::TempDir home;
        vx::test::TempDir languages;
        for (const char* file : {"VXprog.VXl", "VXdll.VXl"}) {
            fs::copy_file(vx::test::SourceDir() / "data" / file, languages.path() / file);
        }
        setenv("VX_HOME", home.path().c_str(), 1);
        setenv("VX_LANG_DIR", languages.path().c_str(), 1);
        setenv("VX_BENCH_CHILD", "1", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::vector<std::string> args(argv + 1, argv + argc);
        const vx::test::ToolResult run =
            vx::test::RunTool(fs::read_symlink("/proc/self/exe").string(), args);
        std::fputs(run.out.c_str(), stdout);
        std::fputs(run.err.c_str(), stderr);
        return run.exitCode;
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
