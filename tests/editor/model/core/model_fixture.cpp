#include "tests/editor/model/core/model_fixture.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

namespace vx::test {

Catalogues DemoCatalogues() {
    Catalogues catalogues;
    const auto demo = SourceDir() / "data" / "demo";
    EXPECT_TRUE(catalogues.functions.LoadFile(demo / "Function.VXf").read);
    EXPECT_TRUE(catalogues.variables.LoadFile(demo / "Var.VXv").read);
    return catalogues;
}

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
