/*
 * Records a command as whole-row changes for undo and redo. TakeSnapshot copies grid rows before
 * the command. The GridEdit constructor compares each copied row with the grid afterwards and
 * keeps the changed ones in both versions. Undo and Redo write those whole rows back.
 */
#include "editor/model/grid_edit.h"

namespace vx {
namespace {

bool SameContent(const GridRow& a, const GridRow& b) {
    // Starts at ColLabel, so the line-number column never counts as a change.
    for (int column = ColLabel; column < kGridColumns; ++column) {
        if (a[column] != b[column]) {
            return false;
        }
    }
    return true;
}

} // namespace

GridSnapshot TakeSnapshot(const ProgramGrid& grid) {
    GridSnapshot snapshot;
    snapshot.rows.reserve(kProgramLines);
    for (int row = 1; row < kGridRows; ++row) {
        snapshot.rows.push_back(grid.Row(row));
    }
    return snapshot;
}

GridEdit::GridEdit(const GridSnapshot& before, const ProgramGrid& grid) {
    for (int row = 1; row < kGridRows; ++row) {
        const auto index = static_cast<std::size_t>(row - 1);
        // Rows past the snapshot's end are never compared, so an empty snapshot records nothing.
        if (index >= before.rows.size()) {
            break;
        }
        const GridRow& now = grid.Row(row);
        if (!SameContent(before.rows[index], now)) {
            changes_.push_back({row, before.rows[index], now});
        }
    }
}

void GridEdit::Undo(ProgramGrid& grid) const {
    for (const RowChange& change : changes_) {
        grid.SetRow(change.row, change.before);
    }
}

void GridEdit::Redo(ProgramGrid& grid) const {
    for (const RowChange& change : changes_) {
        grid.SetRow(change.row, change.after);
    }
}

} // namespace vx
