/*
 * Tests exporting the program as a fixed-column text listing with ExportProgramText. kHeader is
 * the two-line column heading plus a blank line, which every export starts with. Export writes the
 * listing into the temporary home and returns the file's bytes. Cases cover an empty program, the
 * column widths, fields wider than their column, and a program that fails checking, which must
 * leave the target file unchanged.
 */
#include "editor/model/program_file.h"
#include "editor/model/text_export.h"
#include "tests/editor/model/files/demo_model.h"

namespace vx::test {
namespace {

// Builds a run of count spaces for laying out expected lines.
std::string S(size_t count) {
    return std::string(count, ' ');
}

const std::string kHeader =
    S(4) + " " + "etykieta  " + "   " + "jeżeli    " + "wykonaj" + S(25) + "  pobierz   " +
    "  pobierz   " + "  zapisz    " + "  gdy       " + "  komentarz\r\n" + //
    S(4) + " " + S(10) + "   " + S(10) + "działanie" + S(23) + "  X         " + "  Y         " +
    "  wynik     " + "  błąd      " + " " + "\r\n\r\n";

class TextExportTest : public DemoModel {
protected:
    // The export as the editor writes it: checked first, then written to a file.
    std::string Export() {
        const auto file = home.path() / "out.txt";
        std::string message;
        EXPECT_EQ(ExportProgramText(file, grid, labels, catalogues, texts, message),
                  ExportStatus::Written)
            << message;
        return ReadFileBytes(file);
    }
};

TEST_F(TextExportTest, EmptyProgramGivesTheHeaderOnly) {
    EXPECT_EQ(Export(), kHeader);
}

TEST_F(TextExportTest, LinesAreLaidOutInFixedColumns) {
    const std::string longComment = std::string(70, 'k') + "0123456789" + "cut off here";
    PutProgram({{"START", "Zawsze", kCopyWord, "I3", "", "R0", "", ""},
                {"", "I2", kAdd, "R0", "7", "R0", "ERR1", "ręcznie"},
                {"Łąka", "Zawsze", kJump, "START", "", "", "", longComment}});
    grid.SetModifier(ColCondition, 2, 3);
    const std::string expected =
        kHeader +
        // The label field is 10 characters wide, the operands 12, the function 32.
        "   1 START:     " + "  Zawsze    " + "kopiowanie liczby X" + S(13) + "  I3        " +
        S(12) + "  R0        " + S(12) + "\r\n" + "   2 " + S(10) + " " + "\\ I2        " +
        "dodawanie Y do X" + S(16) + "  R0        " + "  7         " + "  R0        " +
        "  ERR1      " + " // ręcznie\r\n" +
        // A jump shows its target label in one 48-character field.
        "   3 Łąka:      " + "  Zawsze    " + "skok do etykiety" + S(16) + "START" + S(43) +
        " // " + longComment.substr(0, 80) + "\r\n";
    EXPECT_EQ(Export(), expected);
}

TEST_F(TextExportTest, WideFieldsPushTheRestOfTheLine) {
    // A 15-character label does not fit the 10-character field. It is printed whole, and the rest
    // of the line moves right.
    PutProgram({{"Abcdefghijklmno", "Zawsze", kSet, "", "", "Q1", "", ""}});
    const std::string text = Export();
    EXPECT_NE(text.find("   1 Abcdefghijklmno: " + S(2) + "Zawsze    " + kSet), std::string::npos)
        << text;
}

TEST_F(TextExportTest, InvalidProgramIsNotExported) {
    // The empty row 2 fails the check first, so the message names row 2 and not the bad result
    // cell in row 3.
    PutProgram({{"", "Zawsze", kSet, "", "", "Q1", "", ""},
                {},
                {"", "Zawsze", kSet, "", "", "Zawsze", "", ""}});
    const auto file = home.path() / "bad.txt";
    WriteFileBytes(file, "previous");
    std::string message;
    EXPECT_EQ(ExportProgramText(file, grid, labels, catalogues, texts, message),
              ExportStatus::Invalid);
    EXPECT_EQ(message, "Wiersz 2: brak nazwy funkcji");
    // Checking happens before writing, so a refused export leaves the old file's bytes in place.
    EXPECT_EQ(ReadFileBytes(file), "previous");
}

} // namespace
} // namespace vx::test
