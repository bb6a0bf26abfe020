// Settings store calls on the SQLite file, in a temporary VX_HOME.
#include "common/services/settings.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A fresh settings folder for the whole run, removed at the end.
class BenchHome {
public:
    // mkdtemp replaces the X's in place, so the pattern is copied into a writable, NUL-terminated
    // buffer. If mkdtemp fails, VX_HOME is left unchanged and path_ stays empty.
    BenchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxbench.XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) {
            path_ = buffer.data();
            setenv("VX_HOME", path_.c_str(), 1);
        }
        // The store is opened only after VX_HOME is set. It is seeded with the three keys the read
        // benchmarks look up: a text, a number and an encoded value.
        INIT_KEY();
        SET_KEY("Settings", "Text", "some text of moderate length");
        SET_INT_KEY("Settings", "Number", 12345);
        // BM_GetCodeKey reads this key back with the same passphrase.
        SET_CODE_KEY("Settings", "Coded", "secret", vx::kStorePassPhrase);
    }
    ~BenchHome() {
        // Any remove_all failure lands in this code and is dropped instead of throwing.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

private:
    std::filesystem::path path_;
};

// The function-local static makes the folder once, on the first benchmark that calls Home(), and
// removes it at program exit. Each benchmark calls Home() before its loop, so the set-up is never
// timed.
BenchHome& Home() {
    static BenchHome home;
    return home;
}

void BM_GetIntKey(benchmark::State& state) {
    Home();
    for (auto _ : state) {
        benchmark::DoNotOptimize(GET_INT_KEY("Settings", "Number", 0));
    }
}
// Five repetitions, with only their aggregates reported.
BENCHMARK(BM_GetIntKey)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetKey(benchmark::State& state) {
    Home();
    std::array<char, 256> text{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(GET_KEY("Settings", "Text", "", text.data(), text.size()));
    }
}
BENCHMARK(BM_GetKey)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetCodeKey(benchmark::State& state) {
    Home();
    std::array<char, 64> text{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            GET_CODE_KEY("Settings", "Coded", "", text.data(), text.size(), vx::kStorePassPhrase));
    }
}
BENCHMARK(BM_GetCodeKey)->Repetitions(5)->ReportAggregatesOnly(true);

// The key was never written, so this times the path that returns the default "d".
void BM_GetKeyMissing(benchmark::State& state) {
    Home();
    std::array<char, 256> text{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(GET_KEY("Settings", "Missing", "d", text.data(), text.size()));
    }
}
BENCHMARK(BM_GetKeyMissing)->Repetitions(5)->ReportAggregatesOnly(true);

// Each iteration writes a different value ("value 0", "value 1", …) to the same key. Building the
// string is inside the timed loop.
void BM_SetKey(benchmark::State& state) {
    Home();
    int i = 0;
    for (auto _ : state) {
        const std::string text = "value " + std::to_string(i++);
        benchmark::DoNotOptimize(SET_KEY("Settings", "Written", text.c_str()));
    }
}
BENCHMARK(BM_SetKey)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
