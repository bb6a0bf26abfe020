// Full 1024-row read and write of a program with vxcli against vxsim through the real
// engine: channel 1 in UDP socket mode on loopback, and channel 0 on a pseudo-terminal with
// vxsim's replies taking their wire time at 9600 baud. Each run is one vxcli process; the
// process start alone (a check of an empty program) is measured as a baseline. Counters:
// wire_ms is the time the RS frames of the run's requests and replies take on a 9600 baud
// line (10 bits a byte), from vxsim's transcript.

#include "common/framing/rtu.h"
#include "tests/e2e/sim_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vx::test::RunTool;
using vx::test::SimProcess;
using vx::test::ToolBeside;

std::string ProgramText(int rows) {
    std::string text;
    char line[128];
    for (int r = 1; r <= rows; ++r) {
        std::snprintf(line, sizeof line,
                      "0x%04x 0x000A 0x00000001 0x05000001 0x00000000 0x05000101 0x08000012\r\n",
                      r);
        text += line;
    }
    return text;
}

// Bytes on the line of every frame in the transcript (requests and replies).
size_t WireBytes(const fs::path& transcript, size_t from) {
    const std::string text = vx::test::ReadFileBytes(transcript);
    std::istringstream lines(from < text.size() ? text.substr(from) : std::string());
    std::string line;
    size_t bytes = 0;
    TOrv_RTU rtu;
    std::vector<uint8_t> frame(4096);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string seconds, side, address, kind, hex;
        words >> seconds >> side >> address >> kind;
        if (kind != "rx" && kind != "tx") {
            continue;
        }
        std::vector<uint8_t> payload;
        while (words >> hex && hex != "#") {
            payload.push_back(uint8_t(std::stoul(hex, nullptr, 16)));
        }
        bytes += rtu.MakeQuillRS(frame.data(), payload.data(), uint16_t(payload.size()));
    }
    return bytes;
}

struct Setup {
    explicit Setup(int index) : channel(index) {
        for (const char* file : {"VXprog.VXl", "VXdll.VXl"}) {
            fs::copy_file(vx::test::SourceDir() / "data" / file, languages.path() / file);
        }
        setenv("VX_LANG_DIR", languages.path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("VX_UDP_BIND", "127.61.62.63", 1);
        vx::test::WriteFileBytes(work.path() / "in.VXp", ProgramText(1024));
        vx::test::WriteFileBytes(work.path() / "empty.VXp", "");
        std::vector<std::string> args = {"--password", "tajne", "--transcript",
                                         Transcript().string()};
        if (index == 0) {
            args.insert(args.end(),
                        {"--no-udp", "--link", (work.path() / "tty").string(), "--baud", "9600"});
        } else {
            args.insert(args.end(), {"--no-pty", "--udp", "127.51.52.53:7110"});
        }
        sim = std::make_unique<SimProcess>(args);
    }

    fs::path Transcript() const { return work.path() / "transcript"; }

    // One vxcli run: seconds, or a negative value when it failed.
    double Cli(std::vector<std::string> command) {
        std::vector<std::string> all = {"--dir",
                                        (vx::test::SourceDir() / "data" / "demo").string()};
        if (!command.empty() && command[0] == "module") {
            all.insert(all.end(), {"module", channel == 0 ? "--rs" : "--udp",
                                   channel == 0 ? (work.path() / "tty").string() : "127.51.52.53",
                                   "--password", "tajne"});
            command.erase(command.begin());
        }
        all.insert(all.end(), command.begin(), command.end());
        const auto start = std::chrono::steady_clock::now();
        const vx::test::ToolResult run = RunTool(ToolBeside("vxcli").string(), all, work.path());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return run.exitCode == 0 ? seconds : -1.0;
    }

    int channel;
    vx::test::TempHome home;
    vx::test::TempDir work;
    vx::test::TempDir languages;
    std::unique_ptr<SimProcess> sim;
};

void Transfer(benchmark::State& state, bool write) {
    Setup setup(int(state.range(0)));
    if (!setup.sim->Started()) {
        state.SkipWithError("vxsim did not start");
        return;
    }
    if (!write && setup.Cli({"module", "write", "in.VXp"}) < 0) {
        state.SkipWithError("the program could not be written");
        return;
    }
    double wire = 0;
    for (auto _ : state) {
        const size_t from = fs::exists(setup.Transcript()) ? fs::file_size(setup.Transcript()) : 0;
        const double seconds = write ? setup.Cli({"module", "write", "in.VXp"})
                                     : setup.Cli({"module", "read", "out.VXp"});
        if (seconds < 0) {
            state.SkipWithError("vxcli failed");
            return;
        }
        state.SetIterationTime(seconds);
        wire = double(WireBytes(setup.Transcript(), from)) * 10.0 / 9600.0;
    }
    state.counters["wire_ms"] = wire * 1000.0;
    state.counters["rows"] = 1024;
}

void BM_Read1024(benchmark::State& state) {
    Transfer(state, false);
}
void BM_Write1024(benchmark::State& state) {
    Transfer(state, true);
}

// The process alone: start, engine attach, an empty program checked, exit.
void BM_ProcessStart(benchmark::State& state) {
    Setup setup(1);
    for (auto _ : state) {
        state.SetIterationTime(setup.Cli({"check", "empty.VXp"}));
    }
}

BENCHMARK(BM_Read1024)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write1024)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
