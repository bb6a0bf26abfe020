#pragma once

#include "editor/model/catalogue.h"
#include "editor/model/program_grid.h"

#include <string>

namespace vx::test {

// The demo module type of data/demo (Function.VXf and Var.VXv): entry 24 is the jump
// "skok do etykiety"; I1..I8 bool in at 0x10 of space 2, Q1..Q8 bool in/out at 0 of
// space 3, ALARM bool out at 0x40 of space 3, R0..R31 word at 0x100 of space 5 ...
Catalogues DemoCatalogues();

// Writes one program row: function name, condition, X, Y, result, error flag.
void PutRow(ProgramGrid& grid, int row, const std::string& function, const std::string& condition,
            const std::string& x = "", const std::string& y = "", const std::string& result = "",
            const std::string& errorFlag = "");

} // namespace vx::test
