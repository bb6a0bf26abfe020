/*
 * Holds kGridRows rows of kGridColumns text cells; program rows start at 1 and row 0 is never
 * written. Every write goes through Normalise for its column, and every change passes through
 * Changed, which raises revision_ and tells listener_ which rows changed. Column 0 shows each
 * row's number and is rewritten by Renumber after rows move. The hidden modifier columns hold
 * integer texts that Modifier reads back.
 */
#include "editor/model/program_grid.h"

#include "common/platform/utf8.h"
#include "editor/model/number_text.h"

#include <algorithm>
#include <cstdio>

namespace vx {
namespace {

// Static, so that Cell can return a reference for out-of-range arguments.
const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

// Static, so that Row can return a reference for a row that is not a program row.
const GridRow& EmptyRow() {
    static const GridRow row{};
    return row;
}

bool IsBlankByte(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// The text a column keeps of what is written into it.
std::string Normalise(int column, std::string_view text) {
    switch (column) {
    case ColLabel: {
        std::string compact;
        compact.reserve(text.size());
        for (const char c : text) {
            if (!IsBlankByte(c)) {
                compact += c;
            }
        }
        return Utf8Cut(compact, kLabelMaxChars);
    }
    case ColComment:
        return Utf8Cut(text, kCommentMaxChars);
    case ColCondition:
    case ColParam1:
    case ColParam2:
    case ColResult:
    case ColErrorFlag:
        return Utf8Cut(text, kOperandMaxChars);
    default:
        return std::string(text);
    }
}

} // namespace

// Only the condition and the two parameters have a hidden modifier column; every other column
// gives -1.
int ModifierColumnOf(int column) {
    switch (column) {
    case ColCondition:
        return ColCondModifier;
    case ColParam1:
        return ColParam1Modifier;
    case ColParam2:
        return ColParam2Modifier;
    default:
        return -1;
    }
}

bool IsOperandColumn(int column) {
    return column == ColCondition || column == ColParam1 || column == ColParam2 ||
           column == ColResult || column == ColErrorFlag;
}

// Shows row - 1 right-aligned in three places, so row 1 shows "  0" and row 12 shows " 11".
std::string RowNumberText(int row) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d", row - 1);
    return text;
}

// Row 0 keeps empty cells; each program row gets its number and "0" in its three modifier columns.
ProgramGrid::ProgramGrid() : rows_(kGridRows) {
    for (int row = 1; row < kGridRows; ++row) {
        auto& cells = rows_[static_cast<std::size_t>(row)];
        cells[ColRowNumber] = RowNumberText(row);
        cells[ColCondModifier] = "0";
        cells[ColParam1Modifier] = "0";
        cells[ColParam2Modifier] = "0";
    }
}

// Any in-range row, row 0 included, can be read; anything out of range reads as empty.
const std::string& ProgramGrid::Cell(int column, int row) const {
    if (row < 0 || row >= kGridRows || column < 0 || column >= kGridColumns) {
        return EmptyText();
    }
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

// Column 0 and non-program rows are refused. Changed fires only when the normalised text differs,
// so writing the same text again leaves the revision unchanged.
bool ProgramGrid::SetCell(int column, int row, std::string_view text) {
    if (!IsProgramRow(row) || column <= ColRowNumber || column >= kGridColumns) {
        return false;
    }
    auto& cell = rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    std::string value = Normalise(column, text);
    if (cell != value) {
        cell = std::move(value);
        Changed(row, row);
    }
    return true;
}

// A column without a modifier, or a hidden text that does not read as an integer, gives 0.
int ProgramGrid::Modifier(int column, int row) const {
    const int hidden = ModifierColumnOf(column);
    if (hidden < 0) {
        return 0;
    }
    const auto value = ParseInteger(Cell(hidden, row));
    return value ? static_cast<int>(*value) : 0;
}

bool ProgramGrid::SetModifier(int column, int row, int modifier) {
    const int hidden = ModifierColumnOf(column);
    if (hidden < 0) {
        return false;
    }
    // Stored as decimal text through SetCell, so the usual change check and notification apply.
    return SetCell(hidden, row, std::to_string(modifier));
}

const GridRow& ProgramGrid::Row(int row) const {
    if (!IsProgramRow(row)) {
        return EmptyRow();
    }
    return rows_[static_cast<std::size_t>(row)];
}

// Writes every column from Label to the last, the hidden modifiers included, and always reports a
// change, even when nothing differs.
bool ProgramGrid::SetRow(int row, const GridRow& cells) {
    if (!IsProgramRow(row)) {
        return false;
    }
    auto& target = rows_[static_cast<std::size_t>(row)];
    for (int column = ColLabel; column < kGridColumns; ++column) {
        target[static_cast<std::size_t>(column)] =
            Normalise(column, cells[static_cast<std::size_t>(column)]);
    }
    Changed(row, row);
    return true;
}

// Only Label through Comment are emptied, so the row keeps its modifier texts.
void ProgramGrid::ClearRow(int row) {
    if (!IsProgramRow(row)) {
        return;
    }
    auto& cells = rows_[static_cast<std::size_t>(row)];
    for (int column = ColLabel; column <= ColComment; ++column) {
        cells[static_cast<std::size_t>(column)].clear();
    }
    Changed(row, row);
}

void ProgramGrid::ClearProgram() {
    for (int row = 1; row < kGridRows; ++row) {
        auto& cells = rows_[static_cast<std::size_t>(row)];
        for (int column = ColLabel; column <= ColComment; ++column) {
            cells[static_cast<std::size_t>(column)].clear();
        }
    }
    // One notification covers all program rows.
    Changed(1, kGridRows - 1);
}

// Whole rows rotate, row-number cells included, which is why Renumber follows. For example, moving
// from 2 to 5 shifts rows 3..5 up one and puts the old row 2 at 5. When from equals to, nothing
// rotates, but Renumber still reports every row.
bool ProgramGrid::MoveRow(int from, int to) {
    if (!IsProgramRow(from) || !IsProgramRow(to)) {
        return false;
    }
    const auto begin = rows_.begin();
    if (from < to) {
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    } else if (from > to) {
        std::rotate(begin + to, begin + from, begin + from + 1);
    }
    Renumber();
    return true;
}

// A positive delta inserts delta blank rows at first, and rows pushed past the last row are lost.
// A negative delta removes the -delta rows just above first and pulls the rest up. It is refused
// when first + delta would be above row 1.
bool ProgramGrid::ShiftRows(int first, int delta) {
    if (!IsProgramRow(first) || first + delta < 1) {
        return false;
    }
    const auto moveRow = [this](int from, int to) {
        auto& source = rows_[static_cast<std::size_t>(from)];
        auto& target = rows_[static_cast<std::size_t>(to)];
        for (int column = ColLabel; column < kGridColumns; ++column) {
            target[static_cast<std::size_t>(column)] = source[static_cast<std::size_t>(column)];
        }
    };
    // Clears only Label through Comment, so emptied rows keep their modifier texts.
    const auto emptyRow = [this](int row) {
        auto& cells = rows_[static_cast<std::size_t>(row)];
        for (int column = ColLabel; column <= ColComment; ++column) {
            cells[static_cast<std::size_t>(column)].clear();
        }
    };
    const int last = kGridRows - 1;
    if (delta > 0) {
        // Copies from the bottom up, so no source row is overwritten before it is read. For
        // example, with first 3 and delta 2, row last - 2 goes to last, down to row 3 going to 5,
        // and then rows 3 and 4 are emptied.
        for (int to = last; to >= first + delta; --to) {
            moveRow(to - delta, to);
        }
        for (int row = first; row < std::min(first + delta, last + 1); ++row) {
            emptyRow(row);
        }
    } else if (delta < 0) {
        const int distance = -delta;
        // Copies from the top down; for example, with first 5 and delta -2, row 5 goes to 3, row 6
        // to 4 and so on, and then the last two rows are emptied.
        for (int to = first - distance; to + distance <= last; ++to) {
            moveRow(to + distance, to);
        }
        for (int row = std::max(last - distance + 1, first - distance); row <= last; ++row) {
            emptyRow(row);
        }
    }
    Renumber();
    // Reports from the higher of the two affected rows down to the last row. Renumber has already
    // reported all rows, so listeners hear twice.
    Changed(std::max(1, std::min(first, first + delta)), last);
    return true;
}

void ProgramGrid::Renumber() {
    for (int row = 1; row < kGridRows; ++row) {
        rows_[static_cast<std::size_t>(row)][ColRowNumber] = RowNumberText(row);
    }
    Changed(1, kGridRows - 1);
}

// Decided by the Function cell alone; 0 when no program row has one.
int ProgramGrid::LastUsedRow() const {
    for (int row = kGridRows - 1; row >= 1; --row) {
        if (!rows_[static_cast<std::size_t>(row)][ColFunction].empty()) {
            return row;
        }
    }
    return 0;
}

// The revision is raised before the listener runs, so the listener already sees the new value.
void ProgramGrid::Changed(int firstRow, int lastRow) {
    ++revision_;
    if (listener_) {
        listener_(firstRow, lastRow);
    }
}

} // namespace vx
