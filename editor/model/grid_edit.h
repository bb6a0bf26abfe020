#pragma once

// Whole-row changes of the program grid, recorded so that a window can undo and redo a
// command: take a snapshot before the command, then keep the difference.

#include "editor/model/program_grid.h"

#include <vector>

namespace vx {

// Columns 1..11 of every program row (column 0 is the line number and never changes).
struct GridSnapshot {
    std::vector<GridRow> rows; // rows[0] is grid row 1
};

GridSnapshot TakeSnapshot(const ProgramGrid& grid);

// The rows a command changed, with their contents before and after.
class GridEdit {
public:
    struct RowChange {
        int row = 0;
        GridRow before;
        GridRow after;
    };

    GridEdit() = default;
    // The rows of `grid` that differ from the snapshot taken before the command.
    GridEdit(const GridSnapshot& before, const ProgramGrid& grid);

    bool Empty() const { return changes_.empty(); }
    const std::vector<RowChange>& Changes() const { return changes_; }

    // Writes the rows back as they were before the command / after it.
    void Undo(ProgramGrid& grid) const;
    void Redo(ProgramGrid& grid) const;

private:
    std::vector<RowChange> changes_;
};

} // namespace vx
