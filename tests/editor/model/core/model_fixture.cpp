/*
 * Fills the six editable program columns of one grid row in one call, so tests can build programs
 * row by row; omitted arguments are written as empty strings.
 */
#include "tests/editor/model/core/model_fixture.h"

namespace vx::test {

void PutRow(ProgramGrid& grid, int row, const std::string& function, const std::string& condition,
            const std::string& x, const std::string& y, const std::string& result,
            const std::string& errorFlag) {
    grid.SetCell(ColFunction, row, function);
    grid.SetCell(ColCondition, row, condition);
    grid.SetCell(ColParam1, row, x);
    grid.SetCell(ColParam2, row, y);
    grid.SetCell(ColResult, row, result);
    grid.SetCell(ColErrorFlag, row, errorFlag);
}

} // namespace vx::test
