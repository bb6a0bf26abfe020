/*
 * Table-driven tests of program validation. Each case fills a fresh grid and checks it against the
 * demo catalogues and the default Polish texts. ValidateProgram must return true exactly when the
 * expected message is empty, and the message must name the row and the first fault found. Further
 * tests check that the message words come from the language texts and check the warning lines
 * shown before saving or transmitting. A last test checks that jump targets pass only once
 * LabelBook has turned labels into row numbers, and that they turn back afterwards.
 */
#include "editor/model/validation.h"

#include "editor/model/labels.h"
#include "tests/editor/model/core/model_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace vx {
namespace {

// The title also names the generated test, and fill builds the grid for that case.
struct ValidationCase {
    const char* title;
    std::function<void(ProgramGrid&)> fill;
    std::string message; // empty: the program is valid
};

class ValidationTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ValidationTest, FirstFaultMessage) {
    const auto& c = GetParam();
    const Catalogues catalogues = test::DemoCatalogues();
    const ModelTexts texts;
    ProgramGrid grid;
    c.fill(grid);
    // A non-empty start value shows that ValidateProgram also clears the message for a valid
    // program, rather than leaving it alone.
    std::string message = "stale";
    // The return value must be true exactly when the case expects no message.
    EXPECT_EQ(ValidateProgram(grid, catalogues, texts, message), c.message.empty());
    EXPECT_EQ(message, c.message);
}

using test::PutRow;

// The last argument names each generated test after its case title, so titles must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidationTest,
    ::testing::Values(
        ValidationCase{"empty_grid", [](ProgramGrid&) {}, ""},
        ValidationCase{
            "gap", [](ProgramGrid& g) { PutRow(g, 3, "negowanie X", "Zawsze", "I1", "", "Q1"); },
            "Wiersz 2: brak nazwy funkcji"},
        ValidationCase{"gap_after_used_rows",
                       [](ProgramGrid& g) {
                           // Rows 1 and 3 are used, so empty row 2 counts as a gap even after a
                           // used row. In the plain gap case, where rows 1 and 2 are both empty,
                           // the message also names row 2.
                           PutRow(g, 1, "negowanie X", "Zawsze", "I1", "", "Q1");
                           PutRow(g, 3, "negowanie X", "Zawsze", "I1", "", "Q1");
                       },
                       "Wiersz 2: brak nazwy funkcji"},
        ValidationCase{
            "function_case_differs",
            [](ProgramGrid& g) { PutRow(g, 1, "Negowanie X", "Zawsze", "I1", "", "Q1"); },
            "Wiersz 1: nieznana funkcja"},
        ValidationCase{
            "function_with_trailing_space",
            [](ProgramGrid& g) { PutRow(g, 1, "negowanie X ", "Zawsze", "I1", "", "Q1"); },
            "Wiersz 1: nieznana funkcja"},
        ValidationCase{"bad_condition",
                       [](ProgramGrid& g) { PutRow(g, 1, "negowanie X", "I9", "I1", "", "Q1"); },
                       "Wiersz 1: niedozwolony warunek"},
        ValidationCase{"empty_condition",
                       [](ProgramGrid& g) { PutRow(g, 1, "negowanie X", "", "I1", "", "Q1"); },
                       "Wiersz 1: niedozwolony warunek"},
        ValidationCase{
            "bad_param1",
            [](ProgramGrid& g) { PutRow(g, 1, "dodawanie Y do X", "Zawsze", "12a", "1", "R1"); },
            "Wiersz 1: niedozwolony parametr 1"},
        ValidationCase{
            "empty_param2",
            [](ProgramGrid& g) { PutRow(g, 1, "dodawanie Y do X", "Zawsze", "1", "", "R1"); },
            "Wiersz 1: niedozwolony parametr 2"},
        ValidationCase{
            "always_as_result",
            [](ProgramGrid& g) { PutRow(g, 1, "negowanie X", "Zawsze", "I1", "", "Zawsze"); },
            "Wiersz 1: niedozwolony wynik"},
        ValidationCase{
            "bad_error_flag",
            [](ProgramGrid& g) { PutRow(g, 1, "negowanie X", "Zawsze", "I1", "", "Q1", "xyz"); },
            "Wiersz 1: niedozwolony wskaźnik błędu"},
        ValidationCase{"labels_alike_in_the_first_13_characters",
                       [](ProgramGrid& g) {
                           // Both labels have 14 characters and differ only in the last one;
                           // compared on their first 13 they collide, and the later row 3 is
                           // reported.
                           PutRow(g, 1, "negowanie X", "Zawsze", "I1", "", "Q1");
                           g.SetCell(ColLabel, 1, "PompaGlownaNr1");
                           // An unlabelled row between the two labelled rows does not affect the
                           // label check.
                           PutRow(g, 2, "negowanie X", "Zawsze", "I1", "", "Q1");
                           PutRow(g, 3, "negowanie X", "Zawsze", "I1", "", "Q1");
                           g.SetCell(ColLabel, 3, "PompaGlownaNr2");
                       },
                       "Wiersz 3: niejednoznaczna etykieta"},
        ValidationCase{"labels_of_14_and_15_characters_that_differ_early",
                       [](ProgramGrid& g) {
                           // This label differs from the later ones in its first letter, so the
                           // 13-character comparison keeps them apart.
                           PutRow(g, 1, "negowanie X", "Zawsze", "I1", "", "Q1");
                           g.SetCell(ColLabel, 1, "PompaGlownaNr1");
                           PutRow(g, 2, "negowanie X", "Zawsze", "I1", "", "Q1");
                           g.SetCell(ColLabel, 2, "ZaworBocznyNr12");
                           PutRow(g, 3, "negowanie X", "Zawsze", "I1", "", "Q1");
                           // This case expects no fault, so an identical label on two rows is not
                           // reported here.
                           g.SetCell(ColLabel, 3, "ZaworBocznyNr12"); // the same label again
                       },
                       ""},
        ValidationCase{"unknown_jump_label",
                       [](ProgramGrid& g) {
                           PutRow(g, 1, "negowanie X", "Zawsze", "I1", "", "Q1");
                           // "Nigdzie" is not the label of any row, so the jump's X is reported as
                           // an unknown label.
                           PutRow(g, 2, "skok do etykiety", "Zawsze", "Nigdzie");
                       },
                       "Wiersz 2: nieznana etykieta"},
        ValidationCase{"fault_in_later_row",
                       [](ProgramGrid& g) {
                           // Six valid rows come first. Checking continues past them and reports
                           // only the first fault, with the grid row number, not the zero-based
                           // number in the row-number column.
                           for (int row = 1; row < 7; ++row) {
                               PutRow(g, row, "negowanie X", "Zawsze", "I1", "", "Q1");
                           }
                           PutRow(g, 7, "nic takiego", "Zawsze");
                       },
                       "Wiersz 7: nieznana funkcja"},
        ValidationCase{"accepted_forms",
                       [](ProgramGrid& g) {
                           // Y of an operator without Y is not looked at; types are not
                           // compared; numbers pass as results and error flags.
                           PutRow(g, 1, "negowanie X", "Zawsze", "I1", "śmieci", "Q1");
                           PutRow(g, 2, "negowanie X", "R3", "R4", "", "5", "7");
                           // Lower-case "nigdy" and "prawda" pass here, while a function name that
                           // differs only in case is rejected above. An empty error flag also
                           // passes.
                           PutRow(g, 3, "negowanie X", "nigdy", "prawda", "", "ALARM", "");
                           // A plain number passes as a jump target, the form targets take after
                           // LabelsToNumbers.
                           PutRow(g, 4, "skok do etykiety", "I2", "0");
                           // An empty X passes for this function, with C1 as the result and ERR0
                           // as the error flag.
                           PutRow(g, 5, "zerowanie licznika", "Zawsze", "", "", "C1", "ERR0");
                       },
                       ""},
        ValidationCase{"last_grid_row_used",
                       [](ProgramGrid& g) {
                           // Every row up to the last grid row is filled, so validation must reach
                           // the final row without running past the grid.
                           for (int row = 1; row < kGridRows; ++row) {
                               PutRow(g, row, "negowanie X", "Zawsze", "I1", "", "Q1");
                           }
                       },
                       ""}),
    [](const auto& param) { return std::string(param.param.title); });

TEST(ValidationTextsTest, MessagesComeFromTheLanguageTexts) {
    const Catalogues catalogues = test::DemoCatalogues();
    ModelTexts texts;
    // Set returns true for known keys, and the message is built as the INF_LN text, the row, ": "
    // and the fault text.
    ASSERT_TRUE(texts.Set("INF_LN", "Line"));
    ASSERT_TRUE(texts.Set("INF_IF", "unknown function"));
    ProgramGrid grid;
    PutRow(grid, 1, "???", "Zawsze");
    std::string message;
    EXPECT_FALSE(ValidateProgram(grid, catalogues, texts, message));
    EXPECT_EQ(message, "Line 1: unknown function");
}

// The flag picks only the final line: saving to disk when false, and the INF_V4 transmission text
// when true.
TEST(ValidationTextsTest, ReportLines) {
    const ModelTexts texts;
    EXPECT_EQ(
        ValidationReportLines(texts, false),
        (std::vector<std::string>{"UWAGA!", "Błąd w programie", "uniemożliwia", "zapis na dysku"}));
    EXPECT_EQ(ValidationReportLines(texts, true).back(), "transmisję do modułu");
}

TEST(ValidationJumpTest, JumpToExistingLabelPassesAfterLabelsToNumbers) {
    const Catalogues catalogues = test::DemoCatalogues();
    ProgramGrid grid;
    PutRow(grid, 1, "skok do etykiety", "Zawsze", "Koniec");
    PutRow(grid, 2, "negowanie X", "Zawsze", "I1", "", "Q1");
    grid.SetCell(ColLabel, 2, "Koniec");
    // While X still holds the label name, FindFirstFault reports an unknown label even though row
    // 2 carries it.
    EXPECT_EQ(FindFirstFault(grid, catalogues)->fault, ValidationFault::UnknownLabel);
    LabelBook book;
    // LabelsToNumbers rewrites the jump target so the check passes, and NumbersToLabels turns it
    // back into "Koniec".
    book.LabelsToNumbers(grid, catalogues);
    EXPECT_FALSE(FindFirstFault(grid, catalogues).has_value());
    book.NumbersToLabels(grid, catalogues);
    EXPECT_EQ(grid.Cell(ColParam1, 1), "Koniec");
}

} // namespace
} // namespace vx
