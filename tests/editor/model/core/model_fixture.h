#pragma once

#include "editor/model/program_grid.h"
#include "tests/support/demo_catalogues.h"

#include <string>

namespace vx::test {

// Writes one program row: function name, condition, X, Y, result, error flag.
void PutRow(ProgramGrid& grid, int row, const std::string& function, const std::string& condition,
            const std::string& x = "", const std::string& y = "", const std::string& result = "",
            const std::string& errorFlag = "");

} // namespace vx::test
