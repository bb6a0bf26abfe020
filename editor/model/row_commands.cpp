/*
 * Implements the row commands. Each command snapshots the grid and has the LabelBook turn labels
 * into line numbers, so jump targets can be read and rewritten as numbers. It then edits the rows,
 * turns the numbers back into labels and returns the difference as a GridEdit. FillBuffer encodes
 * rows into the caller-owned RowBuffer, recording each jump target as a block offset or an
 * absolute line, and WriteCopiedRow decodes them again.
 */
#include "editor/model/row_commands.h"

#include "common/platform/utf8.h"
#include "editor/model/cell_notation.h"

#include <algorithm>

namespace vx {
namespace {

constexpr std::array<int, 3> kModifierColumns = {ColCondition, ColParam1, ColParam2};

bool ValidRange(const RowRange& range) {
    return ProgramGrid::IsProgramRow(range.top) && ProgramGrid::IsProgramRow(range.bottom) &&
           range.top <= range.bottom;
}

// The program line a jump row points at while labels are numbers; none when its parameter
// is not a line number.
std::optional<int> JumpLine(const ProgramGrid& grid, int row, const Catalogues& catalogues) {
    // Encoded as a jump parameter whatever the row's function is, so callers check for a jump row
    // first; a word of 1024 or more is not a line and yields none.
    const EncodeResult target = EncodeCell(grid, ColParam1, row, kJumpFunction, catalogues);
    if (!target.valid || target.word >= static_cast<OperandWord>(kProgramLines)) {
        return std::nullopt;
    }
    return static_cast<int>(target.word);
}

void SetJumpLine(ProgramGrid& grid, int row, int line) {
    grid.SetCell(ColParam1, row, std::to_string(line));
}

// Applies `adjust` to the target line of every jump row of the grid.
template <typename Adjust>
void AdjustGridJumps(ProgramGrid& grid, const Catalogues& catalogues, Adjust adjust) {
    // Runs while the grid holds numbers; a cell is rewritten only when its target actually moves.
    for (int row = 1; row < kGridRows; ++row) {
        if (!catalogues.functions.IsJumpFunction(grid.Cell(ColFunction, row))) {
            continue;
        }
        if (const auto line = JumpLine(grid, row, catalogues)) {
            const int moved = adjust(*line);
            if (moved != *line) {
                SetJumpLine(grid, row, moved);
            }
        }
    }
}

// Line of a jump target after removing lines first..last: later lines move up, removed
// ones become the line that takes their place.
int LineAfterDelete(int line, int first, int last) {
    if (line > last) {
        return line - (last - first + 1);
    }
    return line >= first ? first : line;
}

void FillBuffer(const ProgramGrid& grid, const Catalogues& catalogues, const RowRange& range,
                RowBuffer& buffer) {
    // Expects line numbers in the grid, not labels; whatever the buffer held before is discarded.
    buffer.sourceTop = range.top;
    buffer.rows.clear();
    const int firstLine = range.top - 1;
    const int lastLine = range.bottom - 1;
    for (int row = range.top; row <= range.bottom; ++row) {
        EncodedRow encoded;
        CopiedRow copied;
        copied.function = EncodeGridRow(grid, row, catalogues, encoded) ? encoded.function : -1;
        copied.condition = encoded.condition;
        copied.paramX = encoded.paramX;
        copied.paramY = encoded.paramY;
        copied.result = encoded.result;
        copied.errorFlag = encoded.errorFlag;
        copied.comment = Utf8Cut(grid.Cell(ColComment, row), kCommentMaxChars);
        for (size_t i = 0; i < kModifierColumns.size(); ++i) {
            copied.modifiers[i] = grid.Modifier(kModifierColumns[i], row);
        }
        if (copied.function == kJumpFunction) {
            if (const auto line = JumpLine(grid, row, catalogues)) {
                const bool inside = *line >= firstLine && *line <= lastLine;
                copied.jump = inside ? JumpTarget::Inside : JumpTarget::Outside;
                copied.targetLine = inside ? *line - firstLine : *line;
            }
        }
        buffer.rows.push_back(std::move(copied));
    }
}

void WriteCopiedRow(ProgramGrid& grid, int row, const CopiedRow& copied,
                    const Catalogues& catalogues) {
    EncodedRow encoded;
    // The encoded field is 16-bit, so a row with no catalogue entry (-1) goes in as 0xFFFF.
    encoded.function = static_cast<std::uint16_t>(copied.function < 0 ? 0xFFFF : copied.function);
    encoded.condition = copied.condition;
    encoded.paramX = copied.paramX;
    encoded.paramY = copied.paramY;
    encoded.result = copied.result;
    encoded.errorFlag = copied.errorFlag;
    encoded.comment = copied.comment;
    DecodeGridRow(grid, row, encoded, catalogues);
    for (size_t i = 0; i < kModifierColumns.size(); ++i) {
        grid.SetModifier(kModifierColumns[i], row, copied.modifiers[i]);
    }
}

} // namespace

GridEdit CopyRows(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                  const RowRange& selection, RowBuffer& buffer) {
    if (!ValidRange(selection)) {
        return {};
    }
    // The snapshot is taken before the label round trip, so the edit also covers any labels that
    // round trip adds.
    const GridSnapshot before = TakeSnapshot(grid);
    labels.LabelsToNumbers(grid, catalogues);
    FillBuffer(grid, catalogues, selection, buffer);
    labels.NumbersToLabels(grid, catalogues);
    return GridEdit(before, grid);
}

GridEdit DeleteRows(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                    const RowRange& selection, RowBuffer& buffer) {
    if (!ValidRange(selection)) {
        return {};
    }
    const GridSnapshot before = TakeSnapshot(grid);
    labels.LabelsToNumbers(grid, catalogues);
    const int count = selection.Count();
    // ShiftRows refuses a first row past 1024, so a block ending at the last grid row is emptied
    // in place. Otherwise ShiftRows itself empties the rows freed at the bottom, e.g. deleting
    // rows 10..12 moves rows 13..1024 up by 3.
    if (selection.bottom < kGridRows - 1) {
        grid.ShiftRows(selection.bottom + 1, -count);
    } else {
        for (int row = selection.top; row <= selection.bottom; ++row) {
            grid.ClearRow(row);
        }
    }
    const int first = selection.top - 1;
    const int last = selection.bottom - 1;
    // Grid jumps are adjusted after the shift; Inside targets in the buffer are offsets and need
    // no change.
    AdjustGridJumps(grid, catalogues, [&](int line) { return LineAfterDelete(line, first, last); });
    for (CopiedRow& copied : buffer.rows) {
        if (copied.jump == JumpTarget::Outside) {
            copied.targetLine = LineAfterDelete(copied.targetLine, first, last);
        }
    }
    labels.NumbersToLabels(grid, catalogues);
    return GridEdit(before, grid);
}

GridEdit CutRows(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                 const RowRange& selection, RowBuffer& buffer) {
    if (!ValidRange(selection)) {
        return {};
    }
    // One snapshot around both steps makes the cut a single edit, and the inner edits are dropped.
    // Copy must run first; DeleteRows then moves the buffer's Outside targets for the removed
    // lines.
    const GridSnapshot before = TakeSnapshot(grid);
    CopyRows(grid, labels, catalogues, selection, buffer);
    DeleteRows(grid, labels, catalogues, selection, buffer);
    return GridEdit(before, grid);
}

PasteResult PasteRows(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                      RowBuffer& buffer, int targetRow) {
    if (buffer.Empty() || !ProgramGrid::IsProgramRow(targetRow)) {
        return {};
    }
    const GridSnapshot before = TakeSnapshot(grid);
    labels.LabelsToNumbers(grid, catalogues);
    const int count = static_cast<int>(buffer.rows.size());
    const int insertLine = targetRow - 1;
    const auto lineAfterInsert = [&](int line) { return line >= insertLine ? line + count : line; };
    // Done before the copies are written, so their targets, set explicitly below, are not shifted
    // a second time.
    AdjustGridJumps(grid, catalogues, lineAfterInsert);
    grid.ShiftRows(targetRow, count);

    // Rows that would land past row 1024 are dropped: 5 rows pasted at row 1023 write only rows
    // 1023 and 1024.
    const int bottom = std::min(targetRow + count - 1, kGridRows - 1);
    for (int row = targetRow; row <= bottom; ++row) {
        const CopiedRow& copied = buffer.rows[static_cast<size_t>(row - targetRow)];
        WriteCopiedRow(grid, row, copied, catalogues);
        if (copied.jump == JumpTarget::Inside) {
            SetJumpLine(grid, row, insertLine + copied.targetLine);
        } else if (copied.jump == JumpTarget::Outside) {
            SetJumpLine(grid, row, lineAfterInsert(copied.targetLine));
        }
    }
    const RowRange pasted{targetRow, bottom};
    // Refilled from the pasted rows, so sourceTop becomes the target row and a clipped paste
    // leaves only the written rows in the buffer.
    FillBuffer(grid, catalogues, pasted, buffer);
    labels.NumbersToLabels(grid, catalogues);
    return {GridEdit(before, grid), pasted};
}

} // namespace vx
