/*
 * Tests LabelBook, which swaps jump targets in Param1 between program line numbers and row labels.
 * The fixture holds the demo catalogues, a grid and a book. Jump writes a row calling the jump
 * function with a target, and Plain writes a copy row with an optional label. NumbersToLabels
 * gives unlabelled target rows automatic Lbl_N labels and rewrites the targets, and
 * LabelsToNumbers does the reverse. Grid row = program line + 1.
 */
#include "editor/model/labels.h"

#include "tests/editor/model/core/model_fixture.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

const char* const kJump = "skok do etykiety";
const char* const kCopy = "kopiowanie liczby X";

class LabelsTest : public ::testing::Test {
protected:
    Catalogues catalogues = test::DemoCatalogues();
    ProgramGrid grid;
    LabelBook book;

    void Jump(int row, const std::string& target) {
        test::PutRow(grid, row, kJump, "Zawsze", target);
    }
    void Plain(int row, const std::string& label = "") {
        test::PutRow(grid, row, kCopy, "Zawsze", "1", "", "R1");
        grid.SetCell(ColLabel, row, label);
    }
    std::string X(int row) const { return grid.Cell(ColParam1, row); }
    std::string Label(int row) const { return grid.Cell(ColLabel, row); }
};

TEST_F(LabelsTest, NumbersToLabelsNamesUnlabelledTargets) {
    Jump(1, "5"); // line 5 = grid row 6
    for (int row = 2; row <= 7; ++row) {
        Plain(row);
    }
    book.NumbersToLabels(grid, catalogues);
    EXPECT_EQ(Label(6), "Lbl_1");
    EXPECT_EQ(X(1), "Lbl_1");
    ASSERT_EQ(book.LabelTable().size(), 1u);
    EXPECT_EQ(book.LabelTable()[0].row, 6);
    EXPECT_EQ(book.JumpList(), std::vector<int>{1});
}

// With Lbl_1 and Lbl_3 taken, new labels fill the gaps as Lbl_2 and then Lbl_4. A row that already
// has a label keeps it, and the next free label afterwards is Lbl_5.
TEST_F(LabelsTest, AutoLabelsFillGapsAndNeverRepeat) {
    Plain(1, "Lbl_1");
    Plain(2, "Lbl_3");
    Plain(3);
    Plain(4);
    Jump(5, "2"); // row 3
    Jump(6, "3"); // row 4
    Jump(7, "0"); // row 1, already labelled
    book.NumbersToLabels(grid, catalogues);
    EXPECT_EQ(Label(3), "Lbl_2");
    EXPECT_EQ(Label(4), "Lbl_4");
    EXPECT_EQ(X(5), "Lbl_2");
    EXPECT_EQ(X(6), "Lbl_4");
    EXPECT_EQ(X(7), "Lbl_1");
    EXPECT_EQ(NextAutoLabel(grid), "Lbl_5");
}

TEST_F(LabelsTest, LabelsToNumbersAndBack) {
    Plain(1);
    Jump(2, "Start");
    Plain(3);
    Plain(4, "Start");
    Jump(5, "Start");
    Jump(6, "7"); // a number stays a number
    grid.SetCell(ColParam1Modifier, 2, "4");
    const ProgramGrid before = grid;

    book.LabelsToNumbers(grid, catalogues);
    EXPECT_EQ(X(2), "3");
    EXPECT_EQ(X(5), "3");
    EXPECT_EQ(X(6), "7");
    EXPECT_EQ(grid.Cell(ColParam1Modifier, 2), "0"); // decoded as a constant

    book.NumbersToLabels(grid, catalogues);
    EXPECT_EQ(X(2), "Start");
    EXPECT_EQ(X(5), "Start");
    EXPECT_EQ(X(6), "Lbl_1");
    EXPECT_EQ(Label(8), "Lbl_1");
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(grid.Cell(ColLabel, row), before.Cell(ColLabel, row));
        EXPECT_EQ(grid.Cell(ColParam1, row), before.Cell(ColParam1, row));
    }
}

TEST_F(LabelsTest, FirstOfDuplicateLabelsWins) {
    Plain(1, "Petla");
    Plain(2, "Petla");
    Jump(3, "Petla");
    book.LabelsToNumbers(grid, catalogues);
    EXPECT_EQ(X(3), "0");
}

// An unknown label, a line with no grid row and a value beyond the program are all left as they
// are, and none of them creates a label table entry.
TEST_F(LabelsTest, UnknownLabelAndMissingTargetsStayAsTheyAre) {
    Jump(1, "Nigdzie"); // no label table at all
    Jump(2, "1024");    // no grid row for line 1024
    Jump(3, "0x12345"); // beyond the program: not a jump target
    book.LabelsToNumbers(grid, catalogues);
    EXPECT_EQ(X(1), "Nigdzie");
    EXPECT_EQ(X(2), "1024");
    book.NumbersToLabels(grid, catalogues);
    EXPECT_EQ(X(1), "Nigdzie");
    EXPECT_EQ(X(2), "1024");
    EXPECT_EQ(X(3), "0x12345");
    EXPECT_TRUE(book.LabelTable().empty());

    Plain(4, "Koniec"); // a table now exists, but still without that label
    book.LabelsToNumbers(grid, catalogues);
    EXPECT_EQ(X(1), "Nigdzie");
}

TEST_F(LabelsTest, LastProgramLineCanBeATarget) {
    Jump(1, "1023");
    book.NumbersToLabels(grid, catalogues);
    EXPECT_EQ(Label(1024), "Lbl_1");
    EXPECT_EQ(X(1), "Lbl_1");
}

// The jump function name is matched ignoring letter case.
TEST_F(LabelsTest, JumpFunctionMatchedIgnoringCase) {
    test::PutRow(grid, 1, "SKOK DO ETYKIETY", "Zawsze", "2");
    Plain(2);
    Plain(3);
    book.NumbersToLabels(grid, catalogues);
    EXPECT_EQ(X(1), "Lbl_1");
    EXPECT_EQ(Label(3), "Lbl_1");
}

TEST_F(LabelsTest, MovedRowsKeepTheirJumpsWithoutARebuild) {
    Plain(1, "A");
    Plain(2, "B");
    Jump(3, "B");
    book.RebuildLabelTable(grid);
    grid.MoveRow(2, 1); // B is now line 0; the table above is stale
    book.LabelsToNumbers(grid, catalogues);
    EXPECT_EQ(X(3), "0");
}

TEST(LabelsNoJumpTest, NoJumpFunctionMeansNoBookkeeping) {
    Catalogues builtinsOnly; // entry 24 free
    ProgramGrid grid;
    grid.SetCell(ColParam1, 3, "5");
    LabelBook book;
    book.NumbersToLabels(grid, builtinsOnly);
    EXPECT_TRUE(book.JumpList().empty());
    EXPECT_EQ(grid.Cell(ColLabel, 6), "");
    EXPECT_EQ(grid.Cell(ColParam1, 3), "5");
}

// Decimal, negative and 0x hex forms count as integers; an empty string, a trailing letter and a
// label name do not.
TEST(ReadsAsIntegerTest, Forms) {
    EXPECT_TRUE(ReadsAsInteger("12"));
    EXPECT_TRUE(ReadsAsInteger("-3"));
    EXPECT_TRUE(ReadsAsInteger("0x1F"));
    EXPECT_FALSE(ReadsAsInteger(""));
    EXPECT_FALSE(ReadsAsInteger("12a"));
    EXPECT_FALSE(ReadsAsInteger("Lbl_1"));
}

} // namespace
} // namespace vx
