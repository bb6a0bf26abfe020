#pragma once

// Row commands of the program grid: copy, cut, paste and delete of a block of whole rows
// through a row buffer owned by the window. Rows are kept in the buffer in encoded form
// and decoded again when pasted; labels are not copied. Every command keeps jump rows
// (function entry 24) pointing at the same program lines.
//
// Each command returns the rows it changed (GridEdit) so that the window can undo and
// redo it. Even copy may change the grid: converting numbers back to labels gives an
// unlabelled jump target a "Lbl_n" label.

#include "editor/model/catalogue.h"
#include "editor/model/grid_edit.h"
#include "editor/model/labels.h"
#include "editor/model/program_grid.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vx {

// Grid rows top..bottom (1..1024, top <= bottom).
struct RowRange {
    int top = 0;
    int bottom = 0;

    int Count() const { return bottom - top + 1; }
    bool operator==(const RowRange&) const = default;
};

// Where a copied jump row points.
enum class JumpTarget {
    None,    // not a jump row, or its target is not a program line
    Inside,  // a line of the copied block: targetLine is the offset from its first line
    Outside, // another line: targetLine is that program line
};

struct CopiedRow {
    int function = -1; // catalogue index; -1 when the Function cell names no entry
    OperandWord condition = 0;
    OperandWord paramX = 0;
    OperandWord paramY = 0;
    OperandWord result = 0;
    OperandWord errorFlag = 0;
    std::string comment;                   // at most 80 characters
    std::array<int, 3> modifiers{0, 0, 0}; // hidden columns 9, 10, 11
    JumpTarget jump = JumpTarget::None;
    int targetLine = 0;
};

struct RowBuffer {
    int sourceTop = 0; // grid row of the first copied row
    std::vector<CopiedRow> rows;

    bool Empty() const { return rows.empty(); }
};

// Copies the rows of the selection into the buffer (replacing what it held).
GridEdit CopyRows(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                  const RowRange& selection, RowBuffer& buffer);

// Removes the rows of the selection: later rows move up, the last rows of the grid are
// emptied. Jumps to lines after the block follow their rows; jumps to a removed line go
// to the line that takes its place. The buffer's jumps to lines outside its block are
// adjusted the same way, so that a later paste still finds their targets.
GridEdit DeleteRows(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                    const RowRange& selection, RowBuffer& buffer);

// Copy, then delete, on the same selection.
GridEdit CutRows(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                 const RowRange& selection, RowBuffer& buffer);

struct PasteResult {
    GridEdit edit;
    std::optional<RowRange> pasted; // the new rows (to select); none when nothing pasted
};

// Inserts the buffer's rows at the target row: rows from there move down (rows pushed
// past the end of the grid are lost) and the copies are written with empty labels. Jumps
// of the copies whose target lay in the copied block point into the new copy; all other
// jumps keep their lines. The buffer then holds the pasted rows (source top = target row)
// so the same rows can be pasted again. Nothing happens when the buffer is empty.
PasteResult PasteRows(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                      RowBuffer& buffer, int targetRow);

} // namespace vx
