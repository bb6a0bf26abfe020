/*
 * Tests the program grid's cell store. Row 0 and the row-number column are fixed, and each row
 * keeps hidden modifier columns for its condition and both parameters. Cells are clipped per
 * column in characters, not bytes. Row shifts and moves carry cell text and modifiers while row
 * numbers stay in place. The change listener hears only real changes, and the revision counter
 * grows.
 */
#include "editor/model/program_grid.h"

#include "common/platform/utf8.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vx {
namespace {

TEST(ProgramGridTest, StartsWithRowNumbersAndZeroModifiers) {
    const ProgramGrid grid;
    // Row numbers are zero-based and right-aligned to width 3: grid row 11 shows " 10", and row
    // 1024 needs four digits, so it has no padding.
    EXPECT_EQ(grid.Cell(ColRowNumber, 1), "  0");
    EXPECT_EQ(grid.Cell(ColRowNumber, 11), " 10");
    EXPECT_EQ(grid.Cell(ColRowNumber, 1024), "1023");
    for (const int row : {1, 512, 1024}) {
        EXPECT_EQ(grid.Cell(ColCondModifier, row), "0");
        EXPECT_EQ(grid.Cell(ColParam1Modifier, row), "0");
        EXPECT_EQ(grid.Cell(ColParam2Modifier, row), "0");
        EXPECT_EQ(grid.Cell(ColFunction, row), "");
    }
    // Row 0 reads empty in every column, and the out-of-range row kGridRows and column
    // kGridColumns also read as empty rather than failing.
    for (int column = 0; column < kGridColumns; ++column) {
        EXPECT_EQ(grid.Cell(column, 0), "") << column;
    }
    EXPECT_EQ(grid.Cell(ColLabel, kGridRows), "");
    EXPECT_EQ(grid.Cell(kGridColumns, 1), "");
    // An untouched grid reports 0 as its last used row.
    EXPECT_EQ(grid.LastUsedRow(), 0);
}

TEST(ProgramGridTest, RefusesFixedRowAndColumn) {
    ProgramGrid grid;
    // SetCell reports false for fixed or out-of-range cells and leaves them unchanged, as the
    // row-number check below confirms.
    EXPECT_FALSE(grid.SetCell(ColLabel, 0, "x"));
    EXPECT_FALSE(grid.SetCell(ColRowNumber, 3, "x"));
    EXPECT_FALSE(grid.SetCell(ColLabel, kGridRows, "x"));
    EXPECT_FALSE(grid.SetCell(-1, 3, "x"));
    EXPECT_EQ(grid.Cell(ColRowNumber, 3), "  2");
}

TEST(ProgramGridTest, CellLimitsInCharacters) {
    ProgramGrid grid;
    // Trace: "Pętla" (5) + "główna" (6) + "nume" (4) reaches the 15-character limit, so "r12" is
    // dropped.
    grid.SetCell(ColLabel, 1, "Pętla główna numer 12");
    EXPECT_EQ(grid.Cell(ColLabel, 1), "Pętlagłównanume"); // blanks removed, 15 characters
    // The comment limit is 80 characters: 79 'a' plus the two-byte 'ż' fit, and "ółw" is cut.
    const std::string comment(79, 'a');
    grid.SetCell(ColComment, 1, comment + "żółw");
    EXPECT_EQ(grid.Cell(ColComment, 1), comment + "ż");
    // The X limit is 63 characters: 62 digits plus 'ą' fit, 'ę' is dropped, and no two-byte letter
    // is split.
    grid.SetCell(ColParam1, 1, std::string(62, '1') + "ąę");
    EXPECT_EQ(Utf8Length(grid.Cell(ColParam1, 1)), 63u);
    EXPECT_TRUE(IsValidUtf8(grid.Cell(ColParam1, 1)));
}

TEST(ProgramGridTest, Modifiers) {
    ProgramGrid grid;
    // The modifier is stored as text in the hidden column paired with the parameter.
    EXPECT_TRUE(grid.SetModifier(ColParam2, 4, 3));
    EXPECT_EQ(grid.Cell(ColParam2Modifier, 4), "3");
    EXPECT_EQ(grid.Modifier(ColParam2, 4), 3);
    // The result column has no modifier column, so it is refused.
    EXPECT_FALSE(grid.SetModifier(ColResult, 4, 1));
    // Non-numeric modifier text reads back as 0.
    grid.SetCell(ColCondModifier, 4, "x");
    EXPECT_EQ(grid.Modifier(ColCondition, 4), 0);
    EXPECT_EQ(ModifierColumnOf(ColCondition), ColCondModifier);
    EXPECT_EQ(ModifierColumnOf(ColErrorFlag), -1);
}

TEST(ProgramGridTest, ClearProgramKeepsRowNumbersAndHiddenColumns) {
    ProgramGrid grid;
    // Marks every column from the label on, hidden modifier columns included, to show what
    // ClearProgram keeps.
    for (int column = ColLabel; column < kGridColumns; ++column) {
        grid.SetCell(column, 9, "1");
    }
    grid.ClearProgram();
    for (int column = ColLabel; column <= ColComment; ++column) {
        EXPECT_EQ(grid.Cell(column, 9), "") << column;
    }
    EXPECT_EQ(grid.Cell(ColCondModifier, 9), "1");
    EXPECT_EQ(grid.Cell(ColRowNumber, 9), "  8");
}

class ShiftTest : public ::testing::Test {
protected:
    ProgramGrid grid;
    // Each row gets a distinct function and a modifier of row % 5, so moved rows can be told apart
    // and modifiers can be seen to travel with them.
    void SetUp() override {
        for (int row = 1; row < kGridRows; ++row) {
            grid.SetCell(ColFunction, row, "f" + std::to_string(row));
            grid.SetCell(ColCondModifier, row, std::to_string(row % 5));
        }
    }
    std::string F(int row) const { return grid.Cell(ColFunction, row); }
};

TEST_F(ShiftTest, ClosingAGapMovesRowsUpAndEmptiesTheLast) {
    ASSERT_TRUE(grid.ShiftRows(5, -2)); // delete rows 3 and 4
    EXPECT_EQ(F(2), "f2");
    EXPECT_EQ(F(3), "f5");
    // Row 1024 lands on 1022, which leaves the last two rows empty.
    EXPECT_EQ(F(1022), "f1024");
    EXPECT_EQ(F(1023), "");
    EXPECT_EQ(F(1024), "");
    EXPECT_EQ(grid.Cell(ColCondModifier, 3), "0"); // 5 % 5, moved with its row
    EXPECT_EQ(grid.Cell(ColRowNumber, 3), "  2");
}

TEST_F(ShiftTest, OpeningAGapPushesRowsOffTheEnd) {
    // Rows from 2 onward move down by 3, rows 2 to 4 are emptied, and f1022 to f1024 fall off the
    // end, so row 1024 holds f1021.
    ASSERT_TRUE(grid.ShiftRows(2, 3));
    EXPECT_EQ(F(1), "f1");
    EXPECT_EQ(F(2), "");
    EXPECT_EQ(F(4), "");
    EXPECT_EQ(F(5), "f2");
    EXPECT_EQ(F(1024), "f1021");
    EXPECT_EQ(grid.Cell(ColRowNumber, 5), "  4");
}

TEST_F(ShiftTest, RefusedShifts) {
    // Row 0 cannot be shifted, and moving row 2 up by 2 would reach row 0; both are refused with
    // the grid unchanged.
    EXPECT_FALSE(grid.ShiftRows(0, 1));
    EXPECT_FALSE(grid.ShiftRows(2, -2));
    EXPECT_EQ(F(1), "f1");
}

TEST_F(ShiftTest, MoveRowShiftsTheRowsBetween) {
    // Row 5 lands on row 2 and rows 2 to 4 slide down by one; moving row 2 back to 5 restores the
    // order.
    ASSERT_TRUE(grid.MoveRow(5, 2));
    EXPECT_EQ(F(2), "f5");
    EXPECT_EQ(F(3), "f2");
    EXPECT_EQ(F(5), "f4");
    EXPECT_EQ(grid.Cell(ColRowNumber, 2), "  1");
    ASSERT_TRUE(grid.MoveRow(2, 5));
    for (int row = 1; row <= 6; ++row) {
        EXPECT_EQ(F(row), "f" + std::to_string(row));
    }
}

TEST(ProgramGridTest, ListenerSeesChangedRows) {
    ProgramGrid grid;
    std::vector<std::pair<int, int>> seen;
    // The listener gets an inclusive first and last row of each change.
    grid.SetChangeListener([&](int first, int last) { seen.emplace_back(first, last); });
    const auto revision = grid.Revision();
    grid.SetCell(ColComment, 7, "x");
    grid.SetCell(ColComment, 7, "x"); // unchanged: no notice
    grid.ClearRow(9);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(7, 7));
    EXPECT_EQ(seen[1], std::make_pair(9, 9));
    // The revision rises with changes, so a reader can detect edits without the listener.
    EXPECT_GT(grid.Revision(), revision);
}

} // namespace
} // namespace vx
