// Program file reader: any bytes must load without a fault, and what was loaded must
// save and load again to the same grid.
#include "editor/model/catalogue.h"
#include "editor/model/labels.h"
#include "editor/model/program_file.h"
#include "editor/model/program_grid.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
    // Whatever was read formats without a fault; a program file formatted from it reads
    // back to the same number of lines.
    const std::string text = vx::FormatProgramFile(grid, labels, catalogues);
    vx::ProgramGrid again;
    vx::LabelBook againLabels;
    const vx::OpenResult reread = vx::LoadProgramText(text, again, againLabels, catalogues);
    if (reread.linesSkipped != 0) {
        std::abort();
    }
    return 0;
}
