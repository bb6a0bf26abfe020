/*
 * Tests the conversion between grid cell text and 32-bit operand words in both directions, plus
 * fixed-width export and whole-row conversion. EncodeOperand and EncodeCell take text, column,
 * function index and modifier and resolve variable names through TestCatalogues. DecodeOperand and
 * DecodeCell write the text and the hidden modifier cell back. ExportNotation gives padded text,
 * and EncodeGridRow and DecodeGridRow add function names, labels and comments. A round-trip test
 * checks that decoding and then encoding returns the same word.
 */
#include "editor/model/cell_notation.h"

#include "common/platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

// Function indexes of the built-ins used below.
constexpr int kAnd = 0;   // bool, bool -> bool
constexpr int kNot = 3;   // bool, -    -> bool
constexpr int kCopy = 10; // word, -    -> word
constexpr int kAdd = 15;  // word, word -> word
constexpr int kNone = 70; // no such entry

// Element addresses: I1..I8 at space 2, 0x10..0x17; Q1..Q8 at space 3, 0..7; ALARM at 3:0x40;
// R0..R31 at 5:0x100..0x11F; K at space 0 address 7, so K's word is just 7.
Catalogues TestCatalogues() {
    Catalogues catalogues;
    catalogues.variables.SetEntries({
        {"I", "bool", "in", 1, 8, 0x10, 2},
        {"Q", "bool", "in/out", 1, 8, 0x00, 3},
        {"ALARM", "bool", "out", 0, 1, 0x40, 3},
        {"R", "word", "in/out", 0, 32, 0x100, 5},
        {"K", "word", "in/out", 0, 1, 7, 0},
    });
    return catalogues;
}

// text is the cell input; word is the expected result, compared even when valid is false, so it
// also pins down the value produced on failure.
struct EncodeCase {
    std::string text;
    int column;
    int function;
    int modifier;
    bool valid;
    OperandWord word;
};

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, Encodes) {
    const auto& c = GetParam();
    const auto result = EncodeOperand(c.text, c.column, c.function, c.modifier, TestCatalogues());
    EXPECT_EQ(result.valid, c.valid) << "\"" << c.text << "\" column " << c.column;
    EXPECT_EQ(result.word, c.word) << std::hex << "\"" << c.text << "\" column " << c.column;
}

// Failures differ by path: bad hex or decimal overflow gives word 0, while an unknown name, a
// trailing letter or a sign gives kUnresolvedWord. Empty cells are valid only where the function
// leaves that operand unused (kNot's second parameter, kNone) or in the error flag. A modifier
// lands in bits 16-23 only for condition and parameters, cut to 8 bits (0x1FF becomes 0xFF), and
// is dropped for result and error flag. With 64 characters only 63 zeros are read, so the trailing
// 5 is lost and the word is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeTest,
    ::testing::Values(
        // constant words, any letter case, only in condition and parameters
        EncodeCase{"zawsze", ColCondition, kAdd, 0, true, 1},
        EncodeCase{"NIGDY", ColCondition, kAdd, 0, true, 0},
        EncodeCase{"prawda", ColParam1, kAdd, 0, true, 1}, // types are not compared
        EncodeCase{"FAŁSZ", ColParam2, kAnd, 0, true, 0},
        EncodeCase{"Zawsze", ColResult, kAdd, 0, false, kUnresolvedWord},
        EncodeCase{"Prawda", ColErrorFlag, kAdd, 0, false, kUnresolvedWord},
        // raw hexadecimal words
        EncodeCase{"0x02000012", ColParam1, kAdd, 0, true, 0x02000012},
        EncodeCase{"0X1f", ColResult, kAdd, 0, true, 0x1F},
        EncodeCase{"0x", ColParam1, kAdd, 0, false, 0},
        EncodeCase{"0x12g", ColParam1, kAdd, 0, false, 0},
        EncodeCase{"0x100000000", ColParam1, kAdd, 0, false, 0},
        // decimal numbers, in every operand column
        EncodeCase{"16777216", ColParam1, kAdd, 0, true, 0x01000000},
        EncodeCase{"5", ColResult, kAdd, 0, true, 5},
        EncodeCase{"7", ColErrorFlag, kAdd, 0, true, 7},
        EncodeCase{"4294967296", ColParam1, kAdd, 0, false, 0},
        EncodeCase{"12a", ColParam1, kAdd, 0, false, kUnresolvedWord},
        EncodeCase{"-5", ColParam1, kAdd, 0, false, kUnresolvedWord},
        // empty cells
        EncodeCase{"", ColErrorFlag, kAdd, 0, true, 0}, EncodeCase{"", ColParam2, kNot, 0, true, 0},
        EncodeCase{"", ColParam2, kAdd, 0, false, 0}, EncodeCase{"", ColParam1, kNone, 0, true, 0},
        EncodeCase{"", ColCondition, kAdd, 0, false, 0},
        EncodeCase{"", ColResult, kAdd, 0, false, 0},
        // variables; the modifier only goes into conditions and parameters
        EncodeCase{"I3", ColCondition, kAdd, 2, true, 0x02020012},
        EncodeCase{"I3", ColParam1, kAnd, 4, true, 0x02040012},
        EncodeCase{"I3", ColParam2, kAnd, 0x1FF, true, 0x02FF0012}, // low 8 bits
        EncodeCase{"I3", ColResult, kAdd, 2, true, 0x02000012},
        EncodeCase{"ALARM", ColErrorFlag, kAdd, 3, true, 0x03000040},
        EncodeCase{"R31", ColResult, kAdd, 0, true, 0x0500011F},
        EncodeCase{"K", ColResult, kAdd, 0, true, 7},
        EncodeCase{"I9", ColParam1, kAdd, 0, false, kUnresolvedWord},
        EncodeCase{"i3", ColParam1, kAdd, 0, false, kUnresolvedWord},
        // only the first 63 characters count
        EncodeCase{std::string(63, '0') + "5", ColParam1, kAdd, 0, true, 0}));

// EncodeCell takes the modifier from the hidden column beside the operand: "3" puts 0x03 into bits
// 16-23, and "3a" is not a number, so it counts as 0.
TEST(EncodeCellTest, ReadsModifierFromHiddenColumn) {
    const Catalogues catalogues = TestCatalogues();
    ProgramGrid grid;
    grid.SetCell(ColParam1, 4, "I3");
    grid.SetCell(ColParam1Modifier, 4, "3");
    EXPECT_EQ(EncodeCell(grid, ColParam1, 4, kAnd, catalogues).word, 0x02030012u);
    grid.SetCell(ColParam1Modifier, 4, "3a"); // not a number: 0
    EXPECT_EQ(EncodeCell(grid, ColParam1, 4, kAnd, catalogues).word, 0x02000012u);
}

// text is the expected cell content after decoding, and modifier the expected text of the hidden
// modifier column.
struct DecodeCase {
    OperandWord word;
    int column;
    int function;
    bool valid;
    std::string text;
    int modifier;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesIntoCellAndModifier) {
    const auto& c = GetParam();
    const Catalogues catalogues = TestCatalogues();
    ProgramGrid grid;
    // Pre-filling the cell and modifier shows that DecodeCell overwrites both, including clearing
    // the cell to empty. The modifier cell is checked only for columns where ModifierColumnOf
    // returns a positive column.
    grid.SetCell(c.column, 7, "old text");
    grid.SetModifier(c.column, 7, 2);
    EXPECT_EQ(DecodeCell(grid, c.column, 7, c.word, c.function, catalogues), c.valid)
        << std::hex << c.word;
    EXPECT_EQ(grid.Cell(c.column, 7), c.text) << std::hex << c.word;
    if (ModifierColumnOf(c.column) > 0) {
        EXPECT_EQ(grid.Cell(ModifierColumnOf(c.column), 7), std::to_string(c.modifier));
    }
}

// Condition words 1 and 0 become Zawsze and Nigdy, and other values become decimal. kAnd
// parameters use Prawda and Fałsz, while the word-typed kCopy shows the whole word in decimal
// (0x00030005 gives 196613). Unused operands decode to empty whatever their word. Result 7
// resolves to K but 5 resolves to nothing. Unresolved operands get "** 0x… **!!" in uppercase hex
// without leading zeros; 0x02000018 is one past I8.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeTest,
    ::testing::Values(
        DecodeCase{0x02000012, ColParam1, kAdd, true, "I3", 0},
        DecodeCase{0x02030012, ColCondition, kAdd, true, "I3", 3},
        DecodeCase{0x03000040, ColErrorFlag, kAdd, true, "ALARM", 0},
        DecodeCase{0x0500011F, ColResult, kAdd, true, "R31", 0},
        DecodeCase{1, ColCondition, kAdd, true, "Zawsze", 0},
        DecodeCase{0, ColCondition, kAdd, true, "Nigdy", 0},
        DecodeCase{2, ColCondition, kAdd, true, "2", 0},
        DecodeCase{1, ColParam1, kAnd, true, "Prawda", 0},
        DecodeCase{0, ColParam2, kAnd, true, "Fałsz", 0},
        DecodeCase{1, ColParam1, kCopy, true, "1", 0},
        DecodeCase{0x00FFFFFF, ColParam1, kCopy, true, "16777215", 0},
        DecodeCase{0x00030005, ColParam1, kCopy, true, "196613", 0}, // constants carry no modifier
        DecodeCase{7, ColParam2, kNot, true, "", 0}, DecodeCase{7, ColParam1, kNone, true, "", 0},
        DecodeCase{0, ColErrorFlag, kAdd, true, "", 0},
        DecodeCase{5, ColErrorFlag, kAdd, true, "", 0},
        DecodeCase{7, ColResult, kAdd, true, "K", 0}, DecodeCase{5, ColResult, kAdd, false, "", 0},
        DecodeCase{0x01000000, ColParam1, kAdd, false, "** 0x1000000 **!!", 0},
        DecodeCase{0xFFFFFFFF, ColCondition, kAdd, false, "** 0xFFFFFFFF **!!", 0},
        DecodeCase{0x02000018, ColErrorFlag, kAdd, false, "** 0x2000018 **!!", 0}));

// Every case reuses row 3, so each decode must fully replace the previous case's cell and
// modifier. 0x02040013, for instance, decodes to I4 with modifier 4 and must encode back to the
// same word.
TEST(DecodeTest, DecodedCellsEncodeToTheSameWord) {
    const Catalogues catalogues = TestCatalogues();
    ProgramGrid grid;
    const struct {
        OperandWord word;
        int column;
        int function;
    } cases[] = {
        {0x02040013, ColCondition, kAdd},
        {1, ColCondition, kAdd},
        {0, ColCondition, kAdd},
        {0x03010001, ColParam1, kAnd},
        {1, ColParam1, kAnd},
        {0, ColParam2, kAnd},
        {12345, ColParam1, kCopy},
        {0x0500010A, ColResult, kAdd},
        {0x03000040, ColErrorFlag, kAdd},
        {0, ColErrorFlag, kAdd},
        {0, ColParam2, kNot},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(DecodeCell(grid, c.column, 3, c.word, c.function, catalogues));
        const auto encoded = EncodeCell(grid, c.column, 3, c.function, catalogues);
        EXPECT_TRUE(encoded.valid) << grid.Cell(c.column, 3);
        EXPECT_EQ(encoded.word, c.word) << grid.Cell(c.column, 3);
    }
}

// catalogues.words replaces the four constant words in the order always, never, true, false.
// Encoding matches them ignoring case, and the built-in Zawsze is then rejected.
TEST(DecodeTest, LanguageWordsAreUsed) {
    Catalogues catalogues = TestCatalogues();
    catalogues.words = {"Always", "Never", "True", "False"};
    EXPECT_EQ(DecodeOperand(1, ColCondition, kAdd, catalogues).text, "Always");
    EXPECT_EQ(DecodeOperand(0, ColParam1, kAnd, catalogues).text, "False");
    EXPECT_EQ(EncodeOperand("ALWAYS", ColCondition, kAdd, 0, catalogues).word, 1u);
    EXPECT_FALSE(EncodeOperand("Zawsze", ColCondition, kAdd, 0, catalogues).valid);
}

struct ExportCase {
    int column;
    OperandWord word;
    int function;
    bool valid;
    std::string text;
};

class ExportTest : public ::testing::TestWithParam<ExportCase> {};

// Width is counted in UTF-8 characters, so Fałsz, whose ł takes two bytes, still has to reach 12.
TEST_P(ExportTest, Notation) {
    const auto& c = GetParam();
    const auto result = ExportNotation(c.column, c.word, c.function, TestCatalogues());
    EXPECT_EQ(result.valid, c.valid);
    EXPECT_EQ(result.text, c.text) << std::hex << c.word;
    EXPECT_GE(Utf8Length(result.text), 12u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExportTest,
    ::testing::Values(ExportCase{ColCondition, 1, kAdd, true, "  Zawsze    "},
                      ExportCase{ColCondition, 0, kAdd, true, "  Nigdy     "},
                      ExportCase{ColCondition, 0x02000012, kAdd, true, "  I3        "},
                      ExportCase{ColCondition, 0x02010012, kAdd, true, "n I3        "},
                      ExportCase{ColCondition, 0x02020012, kAdd, true, "/ I3        "},
                      ExportCase{ColCondition, 0x02030012, kAdd, true, "\\ I3        "},
                      ExportCase{ColCondition, 0x02040012, kAdd, true, "X I3        "},
                      ExportCase{ColCondition, 0x02050012, kAdd, true, "  I3        "},
                      ExportCase{ColCondition, 0x02110012, kAdd, true, "n I3        "},
                      ExportCase{ColParam1, 0, kAnd, true, "  Fałsz     "},
                      ExportCase{ColParam2, 1, kAnd, true, "  Prawda    "},
                      ExportCase{ColParam1, 1234, kCopy, true, "  1234      "},
                      ExportCase{ColParam2, 99, kNot, true, "            "},
                      ExportCase{ColErrorFlag, 0, kAdd, true, "            "},
                      ExportCase{ColErrorFlag, 0x03000040, kAdd, true, "  ALARM     "},
                      ExportCase{ColResult, 7, kAdd, true, "  K         "},
                      ExportCase{ColResult, 0x0500011F, kAdd, true, "  R31       "},
                      ExportCase{ColResult, 5, kAdd, false, "  ** 0x5 **!!"},
                      ExportCase{ColParam1, 0x01000000, kAdd, false, "  ** 0x1000000 **!!"},
                      ExportCase{ColParam1, 0x01020000, kAdd, false, "/ ** 0x1020000 **!!"}));

// Label and Comment drop exactly one leading character, and for labels that is a whole UTF-8
// character such as Ł. A later ; or : is kept. Param1 text is stored unchanged. A non-text kind,
// row 0 and row kGridRows are all rejected.
TEST(SetTextCellTest, KindsAndMarkers) {
    ProgramGrid grid;
    EXPECT_TRUE(SetTextCell(grid, TextCellKind::Label, 2, ":Start"));
    EXPECT_EQ(grid.Cell(ColLabel, 2), "Start");
    EXPECT_TRUE(SetTextCell(grid, TextCellKind::Comment, 2, ";a;b:c ząb"));
    EXPECT_EQ(grid.Cell(ColComment, 2), "a;b:c ząb");
    EXPECT_TRUE(SetTextCell(grid, TextCellKind::Param1, 2, "Start"));
    EXPECT_EQ(grid.Cell(ColParam1, 2), "Start");
    EXPECT_TRUE(SetTextCell(grid, TextCellKind::Label, 3, "ŁStart")); // first character, not byte
    EXPECT_EQ(grid.Cell(ColLabel, 3), "Start");
    EXPECT_FALSE(SetTextCell(grid, static_cast<TextCellKind>(ColCondition), 2, "x"));
    EXPECT_FALSE(SetTextCell(grid, TextCellKind::Label, 0, ":x"));
    EXPECT_FALSE(SetTextCell(grid, TextCellKind::Label, kGridRows, ":x"));
}

TEST(GridRowTest, EncodeAndDecodeWholeRow) {
    const Catalogues catalogues = TestCatalogues();
    ProgramGrid grid;
    grid.SetCell(ColFunction, 5, "dodawanie Y do X");
    grid.SetCell(ColCondition, 5, "I2");
    grid.SetCell(ColCondModifier, 5, "1");
    grid.SetCell(ColParam1, 5, "R3");
    grid.SetCell(ColParam2, 5, "100");
    grid.SetCell(ColResult, 5, "R4");
    grid.SetCell(ColLabel, 5, "Suma");
    grid.SetCell(ColComment, 5, "dodaj sto");
    EncodedRow row;
    ASSERT_TRUE(EncodeGridRow(grid, 5, catalogues, row));
    EXPECT_EQ(row.line, 4);
    EXPECT_EQ(row.function, kAdd);
    EXPECT_EQ(row.condition, 0x02010011u);
    EXPECT_EQ(row.paramX, 0x05000103u);
    EXPECT_EQ(row.paramY, 100u);
    EXPECT_EQ(row.result, 0x05000104u);
    EXPECT_EQ(row.errorFlag, 0u);

    ProgramGrid copy;
    EXPECT_TRUE(DecodeGridRow(copy, 9, row, catalogues));
    for (int column = ColLabel; column < kGridColumns; ++column) {
        EXPECT_EQ(copy.Cell(column, 9), grid.Cell(column, 5)) << "column " << column;
    }

    // A function name that differs only in letter case no longer resolves, so the row fails to
    // encode.
    grid.SetCell(ColFunction, 5, "Dodawanie Y do X"); // exact names only
    EXPECT_FALSE(EncodeGridRow(grid, 5, catalogues, row));
    // Function index 64 has no entry in these catalogues, and decoding leaves the Function cell
    // empty instead of failing.
    row.function = 64; // no entry: empty Function cell
    DecodeGridRow(copy, 9, row, catalogues);
    EXPECT_EQ(copy.Cell(ColFunction, 9), "");

    // An unresolved result matters only for a function that has one.
    EncodedRow noResult{0, 3, 1, 1, 0, 0x00000005, 0, "", ""};
    EXPECT_FALSE(DecodeGridRow(copy, 10, noResult, catalogues)); // "negowanie X" has a result
    Catalogues withJump = catalogues;
    // A jump entry with an empty result type makes the unresolvable result word 5 irrelevant, so
    // the decode succeeds and the Result cell stays empty.
    withJump.functions.SetEntry(kJumpFunction, {24, "skok", "word", "", ""});
    noResult.function = kJumpFunction;
    EXPECT_TRUE(DecodeGridRow(copy, 10, noResult, withJump));
    EXPECT_EQ(copy.Cell(ColResult, 10), "");
}

} // namespace
} // namespace vx
