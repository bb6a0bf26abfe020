#include "editor/model/edit_rules.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vx {
namespace {

constexpr const char* kJump = "skok do etykiety";

// The demo module type: built-ins, 16 functions of Function.VXf (24 = jump), the
// variables of Var.VXv (I1..I8 bool in, Q1..Q8 bool in/out, ALARM bool out, M0..M63 bool
// in/out, AI1..AI4 and R0..R31 word, T and C long, TQ0..TQ7 bool in, ERR0..ERR3 bool out).
class EditRules : public ::testing::Test {
protected:
    EditRules() {
        const auto demo = test::SourceDir() / "data" / "demo";
        EXPECT_TRUE(catalogues.functions.LoadFile(demo / "Function.VXf").read);
        EXPECT_TRUE(catalogues.variables.LoadFile(demo / "Var.VXv").read);
    }

    void Put(int row, const std::string& function, const std::string& condition = "",
             const std::string& x = "", const std::string& y = "") {
        grid.SetCell(ColFunction, row, function);
        grid.SetCell(ColCondition, row, condition);
        grid.SetCell(ColParam1, row, x);
        grid.SetCell(ColParam2, row, y);
    }

    bool Contains(const std::vector<std::string>& items, const std::string& item) {
        return std::find(items.begin(), items.end(), item) != items.end();
    }

    test::TempHome home;
    Catalogues catalogues;
    ProgramGrid grid;
    LabelBook labels;
};

TEST_F(EditRules, KeyFilterPerColumn) {
    const std::string twelve(12, 'a');
    const std::string thirteen(13, 'a');
    std::string eightyPolish;
    for (int i = 0; i < 80; ++i) {
        eightyPolish += "ł";
    }
    const std::string seventyNine = eightyPolish.substr(2);
    struct Case {
        int column;
        int function;
        std::string text;
        char32_t key;
        bool first;
        KeyVerdict verdict;
    };
    const Case cases[] = {
        // Labels: letters, digits and "_" only, at most the 13 characters a file keeps, no
        // function needed.
        {ColLabel, -1, "", U'a', true, KeyVerdict::Accept},
        {ColLabel, -1, "ab", U'_', false, KeyVerdict::Accept},
        {ColLabel, -1, "ab", U'7', false, KeyVerdict::Accept},
        {ColLabel, -1, "ab", U'-', false, KeyVerdict::Refuse},
        {ColLabel, -1, "ab", U'ł', false, KeyVerdict::Refuse},
        {ColLabel, -1, "", U' ', true, KeyVerdict::Refuse},
        {ColLabel, -1, twelve, U'x', false, KeyVerdict::Accept},
        {ColLabel, -1, thirteen, U'x', false, KeyVerdict::Refuse},
        {ColLabel, -1, thirteen, kBackspaceKey, false, KeyVerdict::Accept},
        // Comments: anything up to 80 characters, counted in characters.
        {ColComment, 0, seventyNine, U'x', false, KeyVerdict::Accept},
        {ColComment, 0, eightyPolish, U'x', false, KeyVerdict::Refuse},
        {ColComment, 0, eightyPolish, kBackspaceKey, false, KeyVerdict::Accept},
        // Columns 4..8 of a row without function take nothing.
        {ColParam1, -1, "", U'5', true, KeyVerdict::Refuse},
        {ColResult, -1, "", U'Q', true, KeyVerdict::Refuse},
        {ColComment, -1, "", U'x', true, KeyVerdict::Refuse},
        // A parameter the function does not have.
        {ColParam1, 16, "", U'1', true, KeyVerdict::Refuse},
        {ColParam2, 3, "", U'1', true, KeyVerdict::Refuse},
        // Boolean parameters: 1 and 0 write the constant words, other keys are dropped.
        {ColParam1, 0, "", U'1', true, KeyVerdict::WriteTrue},
        {ColParam2, 0, "I1", U'0', false, KeyVerdict::WriteFalse},
        {ColParam1, 0, "", U'5', true, KeyVerdict::Refuse},
        {ColParam1, 0, "", U' ', true, KeyVerdict::Refuse},
        // Elsewhere a first space opens the list; later keys are typed.
        {ColParam1, 15, "", U'5', true, KeyVerdict::Accept},
        {ColParam1, 15, "", U' ', true, KeyVerdict::OpenList},
        {ColParam1, 15, "R1", U' ', false, KeyVerdict::Accept},
        {ColCondition, -1, "", U' ', true, KeyVerdict::OpenList},
        {ColFunction, -1, "", U'd', true, KeyVerdict::Accept},
        {ColFunction, -1, "", U' ', true, KeyVerdict::OpenList},
        {ColResult, 15, "", U' ', true, KeyVerdict::OpenList},
    };
    for (const Case& c : cases) {
        const KeyContext context{c.column, c.function, c.text, c.first};
        EXPECT_EQ(FilterKey(context, c.key, catalogues.functions), c.verdict)
            << "column " << c.column << " function " << c.function << " key "
            << static_cast<unsigned>(c.key) << " text length " << c.text.size();
    }
}

TEST_F(EditRules, FixedLabelsBeginWithALetter) {
    const std::pair<std::string, std::string> cases[] = {
        {"_abc", "abc"},  {"1abc", "abc"},
        {"_1abc", "abc"}, {"Start", "Start"},
        {"a-b c", "abc"}, {"Lbl_2", "Lbl_2"},
        {"123", ""},      {"abcdefghijklmnopq", "abcdefghijklm"},
        {"żółw1", "w1"},
    };
    for (const auto& [typed, fixed] : cases) {
        EXPECT_EQ(FixLabel(typed), fixed) << typed;
    }
}

TEST_F(EditRules, InCellListOfConditionOffersInputStates) {
    const InCellChoices choices = InCellChoicesFor(grid, catalogues, labels, ColCondition, 3);
    // The condition needs no function: ALWAYS, NEVER, then every boolean input.
    EXPECT_TRUE(choices.show);
    EXPECT_FALSE(choices.beep);
    ASSERT_EQ(choices.items.size(), 2u + 8 + 1 + 8 + 64 + 8);
    EXPECT_EQ(choices.items[0], "Zawsze");
    EXPECT_EQ(choices.items[1], "Nigdy");
    EXPECT_EQ(choices.items[2], "I1");
    EXPECT_EQ(choices.items[10], "GSM_OK");
    EXPECT_EQ(choices.items.back(), "TQ7");
    for (const char* absent : {"ALARM", "ERR0", "R1", "AI1"}) {
        EXPECT_FALSE(Contains(choices.items, absent)) << absent;
    }
}

TEST_F(EditRules, InCellListOfComparisonResultOffersBooleanOutputs) {
    Put(2, "czy X większe od Y", "Zawsze", "R1", "R2");
    const InCellChoices choices = InCellChoicesFor(grid, catalogues, labels, ColResult, 2);
    EXPECT_TRUE(choices.show);
    ASSERT_EQ(choices.items.size(), 8u + 1 + 64 + 4);
    EXPECT_EQ(choices.items.front(), "Q1");
    EXPECT_EQ(choices.items[8], "ALARM");
    EXPECT_EQ(choices.items.back(), "ERR3");
    EXPECT_FALSE(Contains(choices.items, "I1"));
    EXPECT_FALSE(Contains(choices.items, "Zawsze"));
}

TEST_F(EditRules, InCellListFollowsTheRowsFunction) {
    Put(1, "iloczyn logiczny X i Y", "Zawsze");
    Put(2, "DODAWANIE y do X", "Zawsze");
    Put(3, "negowanie X", "Zawsze");
    Put(4, "nic takiego", "Zawsze");
    Put(5, kJump, "Zawsze");
    grid.SetCell(ColLabel, 7, "Koniec");
    grid.SetCell(ColLabel, 3, "Start");
    labels.RebuildLabelTable(grid);

    struct Case {
        int column;
        int row;
        bool show;
        bool beep;
        std::vector<std::string> first; // leading items
        std::vector<std::string> absent;
        size_t size; // 0: not checked
    };
    const Case cases[] = {
        // Bool parameter: the constant words first, then boolean inputs.
        {ColParam1, 1, true, false, {"Prawda", "Fałsz", "I1"}, {"ALARM", "R1"}, 2 + 89},
        // Word parameter of a function named in another letter case: word inputs.
        {ColParam2, 2, true, false, {"AI1", "AI2"}, {"I1", "Prawda"}, 4 + 32 + 8 + 8},
        // Word result: word outputs.
        {ColResult, 2, true, false, {"R0"}, {"AI1", "Q1"}, 32 + 8 + 8},
        // Error flag: boolean outputs.
        {ColErrorFlag, 2, true, false, {"Q1"}, {"I1"}, 77},
        // No Y: no list and no beep.
        {ColParam2, 3, false, false, {}, {}, 0},
        // A function that is not in the catalogue: a beep.
        {ColResult, 4, false, true, {}, {}, 0},
        {ColParam1, 6, false, true, {}, {}, 0},
        // The jump's target: the labels in table order, no variables.
        {ColParam1, 5, true, false, {"Start", "Koniec"}, {"R1"}, 2},
        // The jump has no result: the list opens empty.
        {ColResult, 5, true, false, {}, {}, 0},
        // Label and comment columns never show the list.
        {ColLabel, 1, false, false, {}, {}, 0},
        {ColComment, 1, false, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        const InCellChoices choices = InCellChoicesFor(grid, catalogues, labels, c.column, c.row);
        const std::string at =
            "column " + std::to_string(c.column) + " row " + std::to_string(c.row);
        EXPECT_EQ(choices.show, c.show) << at;
        EXPECT_EQ(choices.beep, c.beep) << at;
        ASSERT_GE(choices.items.size(), c.first.size()) << at;
        for (size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(choices.items[i], c.first[i]) << at;
        }
        for (const std::string& absent : c.absent) {
            EXPECT_FALSE(Contains(choices.items, absent)) << at << " " << absent;
        }
        if (c.size != 0) {
            EXPECT_EQ(choices.items.size(), c.size) << at;
        }
        if (!c.show && c.first.empty() && c.column != ColLabel && c.column != ColComment) {
            EXPECT_TRUE(choices.items.empty()) << at;
        }
    }

    // The Function column: every catalogue name in index order.
    const InCellChoices names = InCellChoicesFor(grid, catalogues, labels, ColFunction, 9);
    EXPECT_TRUE(names.show);
    ASSERT_EQ(names.items.size(), 32u);
    EXPECT_EQ(names.items[0], "iloczyn logiczny X i Y");
    EXPECT_EQ(names.items[24], kJump);

    EXPECT_EQ(PreselectedChoice({"A", "B", "A"}, "A"), 2);
    EXPECT_EQ(PreselectedChoice({"A", "B"}, "C"), -1);
}

TEST_F(EditRules, LeavingTheFunctionCellFixesTheNameOrRefusesTheMove) {
    grid.SetCell(ColFunction, 1, "  Dodawanie y do x ");
    LeaveOutcome outcome = LeaveCell(grid, labels, catalogues, ColFunction, 1);
    EXPECT_FALSE(outcome.refused);
    EXPECT_EQ(outcome.message, LeaveMessage::None);
    EXPECT_EQ(grid.Cell(ColFunction, 1), "dodawanie Y do X");
    EXPECT_EQ(grid.Cell(ColCondition, 1), "Zawsze");

    // A condition already there stays.
    Put(2, "USTAWIENIE STANU", "I3");
    LeaveCell(grid, labels, catalogues, ColFunction, 2);
    EXPECT_EQ(grid.Cell(ColFunction, 2), "ustawienie stanu");
    EXPECT_EQ(grid.Cell(ColCondition, 2), "I3");

    grid.SetCell(ColFunction, 3, "dodawanie");
    outcome = LeaveCell(grid, labels, catalogues, ColFunction, 3);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.message, LeaveMessage::UnknownFunction);
    EXPECT_EQ(grid.Cell(ColFunction, 3), "dodawanie");
    EXPECT_TRUE(grid.Cell(ColCondition, 3).empty());

    // Blank: nothing is checked.
    grid.SetCell(ColFunction, 4, "   ");
    outcome = LeaveCell(grid, labels, catalogues, ColFunction, 4);
    EXPECT_FALSE(outcome.refused);
    EXPECT_TRUE(grid.Cell(ColCondition, 4).empty());
}

TEST_F(EditRules, LeavingLabelAndJumpCellsKeepsTheBookkeeping) {
    grid.SetCell(ColLabel, 4, "Petla");
    EXPECT_TRUE(labels.LabelTable().empty());
    LeaveCell(grid, labels, catalogues, ColLabel, 4);
    ASSERT_EQ(labels.LabelTable().size(), 1u);
    EXPECT_EQ(labels.FindLabelRow("Petla"), 4);

    Put(1, kJump, "Zawsze", "Petla");
    Put(2, kJump, "Zawsze", "Nigdzie");
    EXPECT_EQ(LeaveCell(grid, labels, catalogues, ColParam1, 1).message, LeaveMessage::None);
    const LeaveOutcome unknown = LeaveCell(grid, labels, catalogues, ColParam1, 2);
    EXPECT_EQ(unknown.message, LeaveMessage::UnknownLabel);
    EXPECT_FALSE(unknown.refused);
    LeaveCell(grid, labels, catalogues, ColParam1, 2);
    EXPECT_EQ(labels.JumpList(), (std::vector<int>{1, 2}));

    // Only the exact spelling of the jump is checked.
    Put(3, "SKOK do etykiety", "Zawsze", "Nigdzie");
    EXPECT_EQ(LeaveCell(grid, labels, catalogues, ColParam1, 3).message, LeaveMessage::None);
}

TEST_F(EditRules, ModifierImagesAndDigitButtonsFollowTheCell) {
    Put(1, "iloczyn logiczny X i Y", "I1", "I2", "Prawda");
    grid.SetModifier(ColCondition, 1, 3);
    grid.SetModifier(ColParam1, 1, 2);
    Put(2, "dodawanie Y do X", "Zawsze", "R1", "R2");
    Put(3, "negowanie X", "Nigdy", "Q1");
    Put(5, "nieznana", "I1");
    grid.SetModifier(ColCondition, 5, 1);

    struct Case {
        int column;
        int row;
        bool images;
        int modifier;
        bool digits2to9;
        bool digits01;
    };
    const Case cases[] = {
        {ColCondition, 1, true, 3, false, true},
        {ColParam1, 1, true, 2, false, true},
        {ColParam2, 1, false, 0, false, true},    // TRUE: images off
        {ColCondition, 2, false, 0, false, true}, // ALWAYS: images off
        {ColParam1, 2, false, 0, true, true},     // word parameter: no modifier
        {ColParam2, 3, false, 0, false, false},   // no Y
        {ColFunction, 2, false, 0, false, false},
        {ColResult, 2, false, 0, false, false},
        {ColErrorFlag, 2, false, 0, false, false},
        {ColLabel, 2, false, 0, true, true},
        {ColComment, 2, false, 0, true, true},
        {ColCondition, 5, false, 0, false, false}, // unknown function: nothing
        {ColCondition, 9, false, 0, false, false}, // empty row
    };
    for (const Case& c : cases) {
        const CellControls controls = ControlsForCell(grid, catalogues, c.column, c.row);
        const std::string at =
            "column " + std::to_string(c.column) + " row " + std::to_string(c.row);
        EXPECT_EQ(controls.imagesEnabled, c.images) << at;
        if (c.images) {
            EXPECT_EQ(controls.modifier, c.modifier) << at;
        }
        EXPECT_EQ(controls.digits2to9, c.digits2to9) << at;
        EXPECT_EQ(controls.digits01, c.digits01) << at;
    }

    // After a choice in the list a word parameter may take a modifier too.
    EXPECT_TRUE(ControlsAfterChoice(grid, catalogues, ColParam1, 2).imagesEnabled);
    EXPECT_FALSE(ControlsAfterChoice(grid, catalogues, ColParam2, 1).imagesEnabled);

    // Showing the images writes the hidden column; without a function they are off.
    EXPECT_TRUE(ShowModifier(grid, ColCondition, 1, 4, true));
    EXPECT_EQ(grid.Modifier(ColCondition, 1), 4);
    EXPECT_FALSE(ShowModifier(grid, ColCondition, 1, 2, false));
    EXPECT_EQ(grid.Modifier(ColCondition, 1), 0);
    grid.SetModifier(ColCondition, 8, 2);
    EXPECT_FALSE(ShowModifier(grid, ColCondition, 8, 2, true));
    EXPECT_EQ(grid.Modifier(ColCondition, 8), 0);
    EXPECT_FALSE(ShowModifier(grid, ColResult, 1, 2, true));
}

TEST_F(EditRules, DigitButtons) {
    Put(1, "dodawanie Y do X", "I1", "R5", "0");
    Put(2, "iloczyn logiczny X i Y", "I1", "I2");
    grid.SetModifier(ColCondition, 1, 2);
    grid.SetModifier(ColParam1, 2, 1);

    // A variable name gives way to the number being typed.
    for (int digit : {1, 2, 0}) {
        EXPECT_EQ(ApplyDigit(grid, catalogues, ColParam1, 1, digit), DigitEffect::Appended);
    }
    EXPECT_EQ(grid.Cell(ColParam1, 1), "120");
    // A lone 0 stays 0 after another 0; another digit follows it.
    EXPECT_EQ(ApplyDigit(grid, catalogues, ColParam2, 1, 0), DigitEffect::Appended);
    EXPECT_EQ(grid.Cell(ColParam2, 1), "0");
    ApplyDigit(grid, catalogues, ColParam2, 1, 5);
    EXPECT_EQ(grid.Cell(ColParam2, 1), "05");

    struct Case {
        int column;
        int row;
        int digit;
        DigitEffect effect;
        std::string text; // the cell afterwards
    };
    const Case cases[] = {
        {ColCondition, 1, 1, DigitEffect::WroteConstant, "Zawsze"},
        {ColCondition, 1, 0, DigitEffect::WroteConstant, "Nigdy"},
        {ColCondition, 1, 7, DigitEffect::None, "Nigdy"},
        {ColParam1, 2, 1, DigitEffect::WroteConstant, "Prawda"},
        {ColParam1, 2, 5, DigitEffect::None, "Prawda"},
        {ColParam2, 2, 0, DigitEffect::WroteConstant, "Fałsz"},
        {ColResult, 1, 3, DigitEffect::None, ""},
        {ColParam1, 9, 1, DigitEffect::None, ""}, // row without function
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyDigit(grid, catalogues, c.column, c.row, c.digit), c.effect)
            << c.column << "/" << c.row << "/" << c.digit;
        EXPECT_EQ(grid.Cell(c.column, c.row), c.text) << c.column << "/" << c.row;
    }
    // Writing a constant word clears the modifier.
    EXPECT_EQ(grid.Modifier(ColCondition, 1), 0);
    EXPECT_EQ(grid.Modifier(ColParam1, 2), 0);
}

TEST_F(EditRules, SelectionByMouse) {
    GridSelectionRules rules;
    EXPECT_TRUE(rules.Editing());
    EXPECT_TRUE(rules.RangeSelect());

    rules.RightClick(5, 3);
    EXPECT_EQ(rules.Top(), 5);
    EXPECT_EQ(rules.Bottom(), 5);
    EXPECT_TRUE(rules.RowSelect());
    EXPECT_FALSE(rules.Editing());

    rules.LeftClick(3, 2, false);
    EXPECT_EQ(rules.Anchor(), (GridSelectionRules::Cell{3, 2}));
    EXPECT_TRUE(rules.Editing());
    EXPECT_FALSE(rules.RowSelect());
    EXPECT_FALSE(rules.RangeSelect());

    rules.LeftClick(7, 4, true);
    EXPECT_EQ(rules.Top(), 3);
    EXPECT_EQ(rules.Bottom(), 7);
    EXPECT_EQ(rules.Current(), (GridSelectionRules::Cell{7, 4}));
    EXPECT_TRUE(rules.RowSelect());
    EXPECT_FALSE(rules.Editing());

    // Inside the block: the block stays; outside: the clicked row alone.
    rules.RightClick(5, 1);
    EXPECT_EQ(rules.Top(), 3);
    EXPECT_EQ(rules.Bottom(), 7);
    EXPECT_EQ(rules.Current(), (GridSelectionRules::Cell{5, 1}));
    rules.RightClick(9, 1);
    EXPECT_EQ(rules.Top(), 9);
    EXPECT_EQ(rules.Bottom(), 9);

    // Shift-click above the anchor selects upwards.
    rules.LeftClick(1, 8, true);
    EXPECT_EQ(rules.Top(), 1);
    EXPECT_EQ(rules.Bottom(), 3);

    // In cell mode a right click on another row selects that row.
    rules.LeftClick(4, 1, false);
    rules.RightClick(6, 1);
    EXPECT_EQ(rules.Top(), 6);
    EXPECT_EQ(rules.Bottom(), 6);
    EXPECT_TRUE(rules.RowSelect());
}

} // namespace
} // namespace vx
