// Program file reader: any bytes must load without a fault, and a valid program that was
// loaded must save and load again to the same grid with every jump going to the same row.
#include "common/platform/utf8.h"
#include "editor/model/catalogue.h"
#include "editor/model/labels.h"
#include "editor/model/model_texts.h"
#include "editor/model/program_file.h"
#include "editor/model/program_grid.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const vx::Catalogues& FuzzCatalogues() {
    static const vx::Catalogues catalogues = [] {
        vx::Catalogues c;
        c.functions.LoadBytes("16\tustawienie stanu\t\t\tbool\r\n"
                              "17\tkasowanie stanu\t\t\tbool\r\n"
                              "18\tprzerzutnik RS\tbool\tbool\tbool\r\n"
                              "19\tstart timera\tword\t\tbool\r\n"
                              "20\tzatrzymanie\t\t\tbool\r\n"
                              "21\tzliczanie\tbool\t\tword\r\n"
                              "22\tzerowanie\t\t\tword\r\n"
                              "23\tzakres\tword\tword\tbool\r\n"
                              "24\tskok do etykiety\tword\t\t\r\n");
        c.variables.LoadBytes("I bool in 1 8 0x0010 0x02\r\n"
                              "Q bool in/out 1 8 0x0000 0x03\r\n"
                              "R word in/out 0 32 0x0100 0x05\r\n"
                              "ERR bool out 0 4 0x0010 0x08\r\n");
        return c;
    }();
    return catalogues;
}

// A file keeps " ;" + comment cut to 80 characters.
constexpr std::size_t kStoredCommentChars = 78;

// Grid row whose label a jump row names; 0 when it names none.
int JumpTarget(const vx::ProgramGrid& grid, const vx::LabelBook& labels, int row) {
    return labels.FindLabelRow(grid.Cell(vx::ColParam1, row));
}

// A valid program saved and opened again is the same program: every cell as it was (labels
// as the file keeps them) and every jump to the same row.
void CheckSaveKeepsTheProgram(vx::ProgramGrid& grid, vx::LabelBook& labels,
                              const vx::Catalogues& catalogues) {
    std::string message;
    if (!vx::CheckProgram(grid, labels, catalogues, vx::ModelTexts(), message)) {
        return;
    }
    const std::string text = vx::FormatProgramFile(grid, labels, catalogues);
    vx::ProgramGrid again;
    vx::LabelBook againLabels;
    const vx::OpenResult reread = vx::LoadProgramText(text, again, againLabels, catalogues);
    if (reread.linesSkipped != 0) {
        std::abort();
    }
    labels.RebuildLabelTable(grid);
    againLabels.RebuildLabelTable(again);
    for (int row = 1; row < vx::kGridRows; ++row) {
        const bool jump = catalogues.functions.IsJumpFunction(grid.Cell(vx::ColFunction, row));
        const int function = catalogues.functions.FindExact(grid.Cell(vx::ColFunction, row));
        const vx::FunctionDef& def = catalogues.functions.Entry(function);
        for (int column = 0; column < vx::kGridColumns; ++column) {
            std::string before = grid.Cell(column, row);
            if (column == vx::ColLabel) {
                before = vx::Utf8Cut(before, vx::kStoredLabelChars);
            } else if (column == vx::ColComment) {
                before = vx::Utf8Cut(before, kStoredCommentChars);
            }
            if (jump && column == vx::ColParam1) {
                continue; // compared by the row it names
            }
            // An operand the function does not use is neither checked nor kept.
            if ((column == vx::ColParam1 && def.typeX.empty()) ||
                (column == vx::ColParam2 && def.typeY.empty()) ||
                (column == vx::ColResult && def.typeResult.empty())) {
                continue;
            }
            if (again.Cell(column, row) != before) {
                std::abort();
            }
        }
        if (!jump) {
            continue;
        }
        const int target = JumpTarget(grid, labels, row);
        if (target != JumpTarget(again, againLabels, row) ||
            (target == 0 && grid.Cell(vx::ColParam1, row) != again.Cell(vx::ColParam1, row))) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vx::Catalogues& catalogues = FuzzCatalogues();
    vx::ProgramGrid grid;
    vx::LabelBook labels;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vx::OpenResult opened = vx::LoadProgramText(bytes, grid, labels, catalogues);
    if (opened.linesRead < 0 || opened.linesSkipped < 0) {
        std::abort();
    }
    // Whatever was read formats without a fault and reads back whole.
    const std::string text = vx::FormatProgramFile(grid, labels, catalogues);
    vx::ProgramGrid again;
    vx::LabelBook againLabels;
    const vx::OpenResult reread = vx::LoadProgramText(text, again, againLabels, catalogues);
    if (reread.linesSkipped != 0) {
        std::abort();
    }
    CheckSaveKeepsTheProgram(grid, labels, catalogues);
    return 0;
}
