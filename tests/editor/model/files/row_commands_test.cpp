/*
 * Tests the row commands (copy, cut, delete and paste) on a program whose jumps point at labelled
 * rows. PutJumpProgram lays out eight rows. Summary turns each row into a short string of its
 * comment, label and jump target. A table of cases runs commands through the shared RowBuffer and
 * compares summaries. Each case then undoes the returned edits in reverse order and redoes them in
 * order, which must restore first the original and then the edited program. Further tests cover
 * what a paste keeps, the end of the grid, and calls that must do nothing.
 */
#include "editor/model/row_commands.h"
#include "tests/editor/model/files/demo_model.h"

#include <functional>

namespace vx::test {
namespace {

class RowCommandsTest : public DemoModel {
public:
    // Rows r0..r7 labelled L0..L7; odd rows are jumps (r1 -> L5, r3 -> L2, r5 -> L0,
    // r7 -> L6). The comment names the row so that moved copies can be told apart.
    void PutJumpProgram() {
        // Entry i is the target of row r i, which goes to grid row i + 1.
        const char* targets[] = {"", "L5", "", "L2", "", "L0", "", "L6"};
        for (int i = 0; i < 8; ++i) {
            const std::string name = std::to_string(i);
            if (i % 2 == 1) {
                Put(i + 1, {"L" + name, "Zawsze", kJump, targets[i], "", "", "", "r" + name});
            } else {
                Put(i + 1, {"L" + name, "Zawsze", kSet, "", "", "Q1", "", "r" + name});
            }
        }
    }

    // One entry per row 1..count: comment, (label), >jump target; "-" for an empty row.
    std::vector<std::string> Summary(int count = 10) const {
        std::vector<std::string> rows;
        for (int row = 1; row <= count; ++row) {
            // A row without a function counts as empty, whatever its other cells hold.
            if (grid.Cell(ColFunction, row).empty()) {
                rows.push_back("-");
                continue;
            }
            std::string text = grid.Cell(ColComment, row);
            if (!grid.Cell(ColLabel, row).empty()) {
                text += "(" + grid.Cell(ColLabel, row) + ")";
            }
            if (grid.Cell(ColFunction, row) == kJump) {
                text += ">" + grid.Cell(ColParam1, row);
            }
            rows.push_back(text);
        }
        return rows;
    }

    RowBuffer buffer;
};

struct JumpCase {
    const char* name;
    // run returns the edits in the order its commands ran; the undo loop walks them backwards.
    std::function<std::vector<GridEdit>(RowCommandsTest&)> run;
    std::vector<std::string> expected;
};

TEST_F(RowCommandsTest, JumpsKeepTheirTargetsAndEditsUndo) {
    using T = RowCommandsTest;
    // Ranges are grid rows with both ends included: {3, 4} holds r2 and r3.
    const auto copy = [](T& t, int top, int bottom) {
        return CopyRows(t.grid, t.labels, t.catalogues, {top, bottom}, t.buffer);
    };
    const auto cut = [](T& t, int top, int bottom) {
        return CutRows(t.grid, t.labels, t.catalogues, {top, bottom}, t.buffer);
    };
    const auto del = [](T& t, int top, int bottom) {
        return DeleteRows(t.grid, t.labels, t.catalogues, {top, bottom}, t.buffer);
    };
    const auto paste = [](T& t, int row) {
        return PasteRows(t.grid, t.labels, t.catalogues, t.buffer, row).edit;
    };
    const std::vector<JumpCase> cases = {
        {"delete rows 3-4",
         [&](T& t) { return std::vector{del(t, 3, 4)}; },
         {"r0(L0)", "r1(L1)>L5", "r4(L4)", "r5(L5)>L0", "r6(L6)", "r7(L7)>L6", "-"}},
        {"delete a jump target: the jump goes to the row in its place",
         [&](T& t) { return std::vector{del(t, 3, 3)}; },
         {"r0(L0)", "r1(L1)>L5", "r3(L3)>L3", "r4(L4)", "r5(L5)>L0", "r6(L6)", "r7(L7)>L6", "-"}},
        {"copy 3-4, paste at 2: the copied jump points into the copy",
         [&](T& t) {
             // Labels are not copied, but the copied jump needs a target inside the copy, so its
             // target row gets the new label Lbl_1.
             return std::vector{copy(t, 3, 4), paste(t, 2)};
         },
         {"r0(L0)", "r2(Lbl_1)", "r3>Lbl_1", "r1(L1)>L5", "r2(L2)", "r3(L3)>L2", "r4(L4)",
          "r5(L5)>L0", "r6(L6)", "r7(L7)>L6"}},
        {"copy 6-8, paste at 1: a copied jump to an outside line follows it",
         [&](T& t) {
             // The copy of r5 still jumps to L0, the original row. The copy of r7 targets the
             // copied r6, which gets Lbl_1.
             return std::vector{copy(t, 6, 8), paste(t, 1)};
         },
         {"r5>L0", "r6(Lbl_1)", "r7>Lbl_1", "r0(L0)", "r1(L1)>L5", "r2(L2)", "r3(L3)>L2", "r4(L4)",
          "r5(L5)>L0", "r6(L6)", "r7(L7)>L6"}},
        {"paste in the middle: jumps across the insertion keep their rows",
         [&](T& t) {
             // The copy of r0 comes without its label L0, so r5 still jumps to the original row.
             return std::vector{copy(t, 1, 1), paste(t, 4)};
         },
         {"r0(L0)", "r1(L1)>L5", "r2(L2)", "r0", "r3(L3)>L2", "r4(L4)", "r5(L5)>L0", "r6(L6)",
          "r7(L7)>L6", "-"}},
        {"cut a jump and paste it below its target",
         [&](T& t) {
             // Cutting takes r1's label L1 with it. Its jump still names L5, which is now one row
             // higher.
             return std::vector{cut(t, 2, 2), paste(t, 8)};
         },
         {"r0(L0)", "r2(L2)", "r3(L3)>L2", "r4(L4)", "r5(L5)>L0", "r6(L6)", "r7(L7)>L6", "r1>L5",
          "-"}},
        {"cut a jump and paste it at the top",
         [&](T& t) {
             return std::vector{cut(t, 2, 2), paste(t, 1)};
         },
         {"r1>L5", "r0(L0)", "r2(L2)", "r3(L3)>L2", "r4(L4)", "r5(L5)>L0", "r6(L6)", "r7(L7)>L6",
          "-"}},
        {"the same rows pasted twice",
         [&](T& t) {
             // Each paste generates its own label, so the two copies jump within themselves to
             // Lbl_1 and Lbl_2.
             return std::vector{copy(t, 3, 4), paste(t, 9), paste(t, 11)};
         },
         {"r0(L0)", "r1(L1)>L5", "r2(L2)", "r3(L3)>L2", "r4(L4)", "r5(L5)>L0", "r6(L6)",
          "r7(L7)>L6", "r2(Lbl_1)", "r3>Lbl_1", "r2(Lbl_2)", "r3>Lbl_2", "-"}},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same program and an empty buffer, so no case depends on the
        // one before it.
        grid.ClearProgram();
        buffer = {};
        PutJumpProgram();
        const auto original = Summary(13);
        const std::vector<GridEdit> edits = c.run(*this);
        auto expected = c.expected;
        // Cases list rows only as far as the last changed one; the rest of the 13 rows are padded
        // as empty.
        expected.resize(13, "-");
        EXPECT_EQ(Summary(13), expected);

        // Edits are undone from the last one back, because each edit was made on the grid left by
        // the one before it.
        for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
            edit->Undo(grid);
        }
        EXPECT_EQ(Summary(13), original);
        for (const GridEdit& edit : edits) {
            edit.Redo(grid);
        }
        EXPECT_EQ(Summary(13), expected);
    }
}

TEST_F(RowCommandsTest, PastedRowsKeepOperandsAndModifiersButNotLabels) {
    const std::string longComment(100, 'c');
    PutProgram({{"A", "I2", "zliczanie impulsów X", "I3", "", "C0", "ERR1", longComment},
                {"", "Zawsze", "no such function", "R0", "", "R1", "", "unknown"}});
    grid.SetModifier(ColCondition, 1, 1);
    grid.SetModifier(ColParam1, 1, 2);
    CopyRows(grid, labels, catalogues, {1, 2}, buffer);
    // Pasting two rows at row 5 fills rows 5 and 6.
    const PasteResult result = PasteRows(grid, labels, catalogues, buffer, 5);
    ASSERT_TRUE(result.pasted);
    EXPECT_EQ(*result.pasted, (RowRange{5, 6}));

    EXPECT_EQ(grid.Cell(ColLabel, 5), "");
    EXPECT_EQ(grid.Cell(ColCondition, 5), "I2");
    EXPECT_EQ(grid.Cell(ColFunction, 5), "zliczanie impulsów X");
    EXPECT_EQ(grid.Cell(ColParam1, 5), "I3");
    EXPECT_EQ(grid.Cell(ColResult, 5), "C0");
    EXPECT_EQ(grid.Cell(ColErrorFlag, 5), "ERR1");
    // Modifiers on the condition and on X travel with the pasted row.
    EXPECT_EQ(grid.Modifier(ColCondition, 5), 1);
    EXPECT_EQ(grid.Modifier(ColParam1, 5), 2);
    // The grid's own comment limit (80 characters) is kept whole.
    EXPECT_EQ(grid.Cell(ColComment, 5), longComment.substr(0, 80));
    // A row whose function names no entry comes back without a function.
    EXPECT_EQ(grid.Cell(ColFunction, 6), "");
    EXPECT_EQ(grid.Cell(ColResult, 6), "R1");
    EXPECT_EQ(grid.Cell(ColComment, 6), "unknown");
    // Pasting does not empty the buffer.
    EXPECT_FALSE(buffer.Empty()); // the same rows can be pasted again
}

TEST_F(RowCommandsTest, RowsAtTheEndOfTheGrid) {
    Put(1, {"", "Zawsze", kSet, "", "", "Q1", "", "first"});
    Put(1023, {"", "Zawsze", kSet, "", "", "Q2", "", "line 1022"});
    Put(1024, {"", "Zawsze", kSet, "", "", "Q3", "", "line 1023"});

    // Pasting pushes the last line off the grid.
    CopyRows(grid, labels, catalogues, {1, 1}, buffer);
    PasteRows(grid, labels, catalogues, buffer, 1);
    EXPECT_EQ(grid.Cell(ColComment, 1024), "line 1022");

    // Pasting at the last row keeps only what fits.
    CopyRows(grid, labels, catalogues, {1, 2}, buffer);
    const PasteResult last = PasteRows(grid, labels, catalogues, buffer, 1024);
    // Only one of the two copied rows fits at row 1024, so the pasted range is that single row.
    EXPECT_EQ(*last.pasted, (RowRange{1024, 1024}));
    EXPECT_EQ(grid.Cell(ColComment, 1024), "first");

    // Deleting the last rows empties them.
    DeleteRows(grid, labels, catalogues, {1023, 1024}, buffer);
    EXPECT_EQ(grid.Cell(ColFunction, 1023), "");
    EXPECT_EQ(grid.Cell(ColFunction, 1024), "");
    // Rows above the deleted ones stay where they are.
    EXPECT_EQ(grid.Cell(ColComment, 1), "first");
}

TEST_F(RowCommandsTest, NothingHappensWithoutRowsOrWithABadRange) {
    PutProgram({{"", "Zawsze", kSet, "", "", "Q1", "", ""}});
    // The buffer is empty, so there is nothing to paste.
    EXPECT_FALSE(PasteRows(grid, labels, catalogues, buffer, 1).pasted);
    // A range whose top is below its bottom, or one that starts at row 0, gives no edit and leaves
    // the buffer empty.
    EXPECT_TRUE(DeleteRows(grid, labels, catalogues, {3, 2}, buffer).Empty());
    EXPECT_TRUE(CopyRows(grid, labels, catalogues, {0, 1}, buffer).Empty());
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(grid.Cell(ColFunction, 1), kSet);
}

} // namespace
} // namespace vx::test
