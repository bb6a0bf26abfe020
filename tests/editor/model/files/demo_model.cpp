/*
 * Test fixture that holds a program grid set up with the demo catalogues and the default texts.
 * Put writes the eight cells of one row, and PutProgram lays a list of rows down from row 1.
 */
#include "tests/editor/model/files/demo_model.h"

namespace vx::test {

DemoModel::DemoModel() {
    catalogues = DemoCatalogues();
    // The texts are applied only after the demo catalogues are assigned. If the order were
    // reversed, the assignment would replace the catalogues the texts were applied to.
    texts.ApplyTo(catalogues);
}

void DemoModel::Put(int row, const RowText& text) {
    grid.SetCell(ColLabel, row, text.label);
    grid.SetCell(ColCondition, row, text.condition);
    grid.SetCell(ColFunction, row, text.function);
    grid.SetCell(ColParam1, row, text.x);
    grid.SetCell(ColParam2, row, text.y);
    grid.SetCell(ColResult, row, text.result);
    grid.SetCell(ColErrorFlag, row, text.errorFlag);
    grid.SetCell(ColComment, row, text.comment);
}

void DemoModel::PutProgram(const std::vector<RowText>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        // Grid rows start at 1, so list index 0 becomes row 1.
        Put(static_cast<int>(i) + 1, rows[i]);
    }
}

} // namespace vx::test
