// Validation, saving, opening and export of a full 1024-row program against a catalogue
// of 2048 variable entries.
#include "common/platform/atomic_file.h"
#include "editor/model/catalogue.h"
#include "editor/model/labels.h"
#include "editor/model/model_texts.h"
#include "editor/model/program_file.h"
#include "editor/model/program_grid.h"
#include "editor/model/text_export.h"
#include "editor/model/validation.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Each CRLF line is tab-separated: a number, a name, then three type slots, some of them empty.
// Function 24 is the jump that the grid uses on every sixteenth row.
constexpr const char* kFunctions = "16\tustawienie stanu\t\t\tbool\r\n"
                                   "17\tkasowanie stanu\t\t\tbool\r\n"
                                   "18\tprzerzutnik RS\tbool\tbool\tbool\r\n"
                                   "19\tstart timera\tword\t\tbool\r\n"
                                   "20\tzatrzymanie timera\t\t\tbool\r\n"
                                   "21\tzliczanie impulsów X\tbool\t\tword\r\n"
                                   "22\tzerowanie licznika\t\t\tword\r\n"
                                   "23\tczy X w zakresie do Y\tword\tword\tbool\r\n"
                                   "24\tskok do etykiety\tword\t\t\r\n";

std::string VarName(int index) {
    return "V" + std::to_string(index);
}

// 2048 entries: even ones bool, odd ones word, all readable and writable; the program
// uses names from the whole catalogue so that lookups reach its end.
std::string VariableFile() {
    std::string text;
    char line[96];
    // For example, i = 300 gives "V300 bool in/out 0 1 0x012C 0x11", since 300 is even and 0x10 +
    // 300/256 is 0x11. The last field rises by one every 256 entries.
    for (int i = 0; i < vx::kVarCount; ++i) {
        std::snprintf(line, sizeof line, "%s %s in/out 0 1 0x%04X 0x%02X\r\n", VarName(i).c_str(),
                      i % 2 == 0 ? "bool" : "word", i, 0x10 + i / 256);
        text += line;
    }
    return text;
}

// Built once and shared by every benchmark in this file. Both catalogues are loaded before ApplyTo
// runs over them.
struct Model {
    vx::Catalogues catalogues;
    vx::ModelTexts texts;
    vx::ProgramGrid grid;
    vx::LabelBook labels;

    Model() {
        catalogues.functions.LoadBytes(kFunctions);
        catalogues.variables.LoadBytes(VariableFile());
        texts.ApplyTo(catalogues);
        // Row 0 is left empty. v steps by 37 modulo the catalogue size; for example, row 5 gives v
        // 185, so the even name is V184 and the odd one V185. Because 37 is odd and the size is
        // 2048, rows below 2048 never repeat a v.
        for (int row = 1; row < vx::kGridRows; ++row) {
            const int v = (row * 37) % vx::kVarCount;
            const int even = v - v % 2;
            const int odd = even + 1;
            // Labels sit on rows 1, 17, 33 and so on, one at the start of each block of 16 rows.
            if (row % 16 == 1) {
                grid.SetCell(vx::ColLabel, row, "L" + std::to_string(row));
            }
            grid.SetCell(vx::ColCondition, row, VarName(even));
            // Rows 16, 32 and so on jump to the label 15 rows above, so row 16 targets L1 and row
            // 32 targets L17, each label in its own block.
            if (row % 16 == 0) {
                grid.SetCell(vx::ColFunction, row, "skok do etykiety");
                grid.SetCell(vx::ColParam1, row, "L" + std::to_string(row - 15));
            } else {
                // Other rows pair names by type: the bool (even) name goes in the condition and
                // error flag, the word (odd) name in the first parameter and the result, with the
                // constant 12 as the second parameter.
                grid.SetCell(vx::ColFunction, row, "dodawanie Y do X");
                grid.SetCell(vx::ColParam1, row, VarName(odd));
                grid.SetCell(vx::ColParam2, row, "12");
                grid.SetCell(vx::ColResult, row, VarName(odd));
                grid.SetCell(vx::ColErrorFlag, row, VarName(even));
            }
            grid.SetCell(vx::ColComment, row, "komentarz wiersza " + std::to_string(row));
        }
    }
};

// A function-local static, built on the first call, which each benchmark makes before its timed
// loop, so the catalogue and grid setup is never timed.
Model& TheModel() {
    static Model model;
    return model;
}

std::filesystem::path BenchFile(const char* name) {
    return std::filesystem::temp_directory_path() / ("bench_model_" + std::string(name));
}

void BM_Validate(benchmark::State& state) {
    Model& m = TheModel();
    std::string message;
    for (auto _ : state) {
        // On failure CheckProgram fills message. The run is stopped with that text rather than
        // timing a program that does not validate.
        const bool valid = vx::CheckProgram(m.grid, m.labels, m.catalogues, m.texts, message);
        benchmark::DoNotOptimize(valid);
        if (!valid) {
            state.SkipWithError(message.c_str());
            break;
        }
    }
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);

void BM_FormatProgramFile(benchmark::State& state) {
    Model& m = TheModel();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vx::FormatProgramFile(m.grid, m.labels, m.catalogues));
    }
}
BENCHMARK(BM_FormatProgramFile)->Unit(benchmark::kMillisecond);

void BM_SaveProgramFile(benchmark::State& state) {
    Model& m = TheModel();
    // The same temporary file is overwritten on every iteration and removed once the loop ends.
    const auto file = BenchFile("save.VXp");
    std::string message;
    for (auto _ : state) {
        const auto status =
            vx::SaveProgramFile(file, m.grid, m.labels, m.catalogues, m.texts, message);
        if (status != vx::SaveStatus::Saved) {
            state.SkipWithError("save failed");
            break;
        }
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_SaveProgramFile)->Unit(benchmark::kMillisecond);

// The file part of saving alone: temporary file, flush to disk, rename.
void BM_WriteFileAtomically(benchmark::State& state) {
    Model& m = TheModel();
    // The text is formatted once, outside the loop, so only the temporary file, flush and rename
    // are timed.
    const std::string text = vx::FormatProgramFile(m.grid, m.labels, m.catalogues);
    const auto file = BenchFile("write.VXp");
    for (auto _ : state) {
        if (!vx::WriteFileAtomically(file, text)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_WriteFileAtomically)->Unit(benchmark::kMillisecond);

void BM_OpenProgramFile(benchmark::State& state) {
    Model& m = TheModel();
    const auto file = BenchFile("open.VXp");
    std::string message;
    // The file is written once before the loop. Each iteration then reads it back into the same
    // grid and labels, replacing what the previous pass loaded.
    vx::SaveProgramFile(file, m.grid, m.labels, m.catalogues, m.texts, message);
    vx::ProgramGrid grid;
    vx::LabelBook labels;
    for (auto _ : state) {
        const auto result = vx::OpenProgramFile(file, grid, labels, m.catalogues);
        // A read that stops short of kProgramLines ends the run, so a truncated file is not timed
        // as a fast open.
        if (result.linesRead != vx::kProgramLines) {
            state.SkipWithError("open read too few lines");
            break;
        }
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_OpenProgramFile)->Unit(benchmark::kMillisecond);

void BM_ExportProgramText(benchmark::State& state) {
    Model& m = TheModel();
    const auto file = BenchFile("export.txt");
    std::string message;
    for (auto _ : state) {
        const auto status =
            vx::ExportProgramText(file, m.grid, m.labels, m.catalogues, m.texts, message);
        if (status != vx::ExportStatus::Written) {
            state.SkipWithError("export failed");
            break;
        }
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_ExportProgramText)->Unit(benchmark::kMillisecond);

} // namespace
