#pragma once

// The program grid as data: 1025 rows x 12 columns of UTF-8 text. Row 0 is the header
// row (its cells stay empty; the header texts come from the language texts), rows 1..1024
// are program lines 0..1023. Column 0 holds the line number "%3d", columns 9..11 the
// hidden modifiers of the condition and the two parameters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

enum GridColumn : int {
    ColRowNumber = 0,
    ColLabel = 1,
    ColCondition = 2,
    ColFunction = 3,
    ColParam1 = 4,
    ColParam2 = 5,
    ColResult = 6,
    ColErrorFlag = 7,
    ColComment = 8,
    ColCondModifier = 9,
    ColParam1Modifier = 10,
    ColParam2Modifier = 11,
};

inline constexpr int kGridColumns = 12;
inline constexpr int kGridRows = 1025; // header row + 1024 program rows
inline constexpr int kProgramLines = 1024;
inline constexpr int kVisibleColumns = 9; // columns 9..11 are hidden (width 0)

// Limits of the cell texts (characters).
inline constexpr std::size_t kOperandMaxChars = 63;
inline constexpr std::size_t kLabelMaxChars = 15;
// What a program file keeps of a label (" :" + label cut to 15 characters); the label editor
// takes no more, so that no save can merge two labels.
inline constexpr std::size_t kStoredLabelChars = 13;
inline constexpr std::size_t kCommentMaxChars = 80;

// Hidden modifier column of an operand column: 2 -> 9, 4 -> 10, 5 -> 11; -1 otherwise.
int ModifierColumnOf(int column);
// True for the operand columns 2, 4, 5, 6, 7.
bool IsOperandColumn(int column);
// Row-number text of a grid row: "%3d" of row - 1.
std::string RowNumberText(int row);

using GridRow = std::array<std::string, kGridColumns>;

class ProgramGrid {
public:
    // Row numbers in column 0, "0" in the hidden columns of every program row.
    ProgramGrid();

    static bool IsProgramRow(int row) { return row >= 1 && row < kGridRows; }

    // Text of a cell; an empty text for any cell outside the grid.
    const std::string& Cell(int column, int row) const;

    // Writes a cell of a program row and reports whether it was written. Row 0 and
    // column 0 (fixed) are refused, as is anything outside the grid. Limits: a label is cut
    // to 15 characters with white space removed, a comment to 80 characters, an operand
    // (columns 2, 4..7) to 63 characters; a cut never splits a character.
    bool SetCell(int column, int row, std::string_view text);

    // Modifier of an operand column 2, 4 or 5: the number in its hidden column (0 when
    // that is not a number or the column has none).
    int Modifier(int column, int row) const;
    // Writes the modifier of column 2, 4 or 5 into its hidden column as decimal text.
    bool SetModifier(int column, int row, int modifier);

    // The whole row (all 12 columns); an empty row outside the program rows.
    const GridRow& Row(int row) const;
    // Replaces all columns of a program row except column 0 (the line number).
    bool SetRow(int row, const GridRow& cells);

    // Empties columns 1..8 of one program row (hidden columns and column 0 stay).
    void ClearRow(int row);
    // Empties columns 1..8 of every program row (clearing the program).
    void ClearProgram();

    // Moves the program row `from` to position `to` (the rows between shift by one),
    // whole rows, then renumbers column 0.
    bool MoveRow(int from, int to);
    // Moves the rows from `first` to the last grid row by `delta` rows (negative = up) as
    // whole rows: ShiftRows(a + n, -n) closes a gap of n rows at a, ShiftRows(r, n) opens
    // one at r. Rows pushed past the last grid row (or above `first` + delta) are lost;
    // the n rows left behind get columns 1..8 emptied (their hidden columns keep the
    // moved-away values). Column 0 is renumbered.
    // Refused (false) when `first` is not a program row or the rows would move above row 1.
    bool ShiftRows(int first, int delta);
    // Writes "%3d" of row - 1 into column 0 of every program row.
    void Renumber();

    // Last program row whose Function cell is not empty; 0 when there is none.
    int LastUsedRow() const;

    // Called with the first and last grid row touched after every change (Qt adaptors
    // emit their change signals from it). One listener; an empty function removes it.
    using ChangeListener = std::function<void(int firstRow, int lastRow)>;
    void SetChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

    // Incremented by every change.
    std::uint64_t Revision() const { return revision_; }

private:
    void Changed(int firstRow, int lastRow);

    std::vector<GridRow> rows_;
    ChangeListener listener_;
    std::uint64_t revision_ = 0;
};

} // namespace vx
