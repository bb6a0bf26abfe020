/*
 * Tests saving and opening program files through the demo fixture's temporary home. SaveToText
 * saves the grid with SaveProgramFile and reads the bytes back. OpenText writes given bytes to a
 * file and opens them into a grid and a label book. ExpectSameRows compares two grids cell by
 * cell. The cases cover the line format, cutting labels and comments by characters, labels that
 * would clash once cut, per-line text encodings, skipped lines, number tokens, refused saves, and
 * a write that fails half way and must leave the old file unchanged.
 */
#include "editor/model/program_file.h"
#include "editor/model/program_file_parser.h"
#include "tests/editor/model/files/demo_model.h"

#include <csignal>
#include <sys/resource.h>

namespace vx::test {
namespace {

class ProgramFileTest : public DemoModel {
protected:
    std::string SaveToText() {
        const auto file = home.path() / "p.VXp";
        std::string message;
        // The save must report Saved; if it does not, the message it filled in is printed with the
        // failure.
        EXPECT_EQ(SaveProgramFile(file, grid, labels, catalogues, texts, message),
                  SaveStatus::Saved)
            << message;
        return ReadFileBytes(file);
    }

    OpenResult OpenText(const std::string& bytes, ProgramGrid& into, LabelBook& book) {
        const auto file = home.path() / "in.VXp";
        WriteFileBytes(file, bytes);
        return OpenProgramFile(file, into, book, catalogues);
    }

    static void ExpectSameRows(const ProgramGrid& a, const ProgramGrid& b) {
        // Rows from 1 up to below kGridRows and columns from ColLabel on are compared. ASSERT_EQ
        // leaves this helper at the first difference.
        for (int row = 1; row < kGridRows; ++row) {
            for (int column = ColLabel; column < kGridColumns; ++column) {
                ASSERT_EQ(a.Cell(column, row), b.Cell(column, row))
                    << "row " << row << " column " << column;
            }
        }
    }
};

TEST_F(ProgramFileTest, SaveWritesOneCrLfLinePerUsedRow) {
    PutProgram({{"Start", "I3", kSet, "", "", "Q1", "", ""},
                {"", "I2", "kasowanie stanu", "", "", "Q1", "", ""},
                {"", "Zawsze", kAdd, "R0", "1", "R0", "ERR0", "licznik"}});
    // Puts a modifier on row 2's condition, so the expected text below is the line that carries a
    // modifier.
    grid.SetModifier(ColCondition, 2, 1);
    // Only used rows are written, one CR LF line each. A label follows as ":Start" and a comment
    // as ";licznik"; row 2, with neither, ends after its last word.
    EXPECT_EQ(SaveToText(),
              "0x0001 0x0010 0x02000012 0x00000000 0x00000000 0x03000000 0x00000000 :Start\r\n"
              "0x0002 0x0011 0x02010011 0x00000000 0x00000000 0x03000000 0x00000000\r\n"
              "0x0003 0x000F 0x00000001 0x05000100 0x00000001 0x05000100 0x08000010 "
              ";licznik\r\n");
}

TEST_F(ProgramFileTest, RoundTripKeepsJumpsLabelsModifiersAndComments) {
    PutProgram({{"Start", "I1", kSet, "", "", "Q1", "", "załącz; potem: dalej"},
                {"", "M0", kJump, "Start", "", "", "", ""},
                {"", "Zawsze", "zliczanie impulsów X", "I3", "", "C0", "", ""},
                {"", "Nigdy", kJump, "2", "", "", "", "skok do wiersza bez etykiety"},
                {"Koniec", "Zawsze", kCopyWord, "AI2", "", "R1", "ERR2", ""}});
    grid.SetModifier(ColCondition, 2, 2);
    grid.SetModifier(ColParam1, 3, 4);
    const std::string text = SaveToText();
    // The jump stores the target's line; the target without a label got one.
    EXPECT_NE(text.find("0x0002 0x0018 0x04020000 0x00000000 "), std::string::npos) << text;
    // The jump typed as "2" is saved as 2, and the row it targets is given the generated label
    // Lbl_1.
    EXPECT_NE(text.find("0x0004 0x0018 0x00000000 0x00000002 "), std::string::npos) << text;
    EXPECT_NE(text.find(":Lbl_1\r\n"), std::string::npos) << text;
    // Saving changes the grid as well: the jump's X cell now names the generated label instead of
    // "2".
    EXPECT_EQ(grid.Cell(ColParam1, 4), "Lbl_1");

    ProgramGrid reopened;
    LabelBook book;
    const OpenResult result = OpenText(text, reopened, book);
    EXPECT_EQ(result.status, OpenStatus::Opened);
    // All five rows come back, so the comment with ";" and ":" inside it does not split the line.
    EXPECT_EQ(result.linesRead, 5);
    EXPECT_EQ(result.linesSkipped, 0);
    ExpectSameRows(grid, reopened);
    // When reopened, row 2's jump shows its target's label again.
    EXPECT_EQ(reopened.Cell(ColParam1, 2), "Start");
}

TEST_F(ProgramFileTest, LabelAndCommentAreCutInCharacters) {
    const std::string comment(100, 'z');
    std::string polish;
    for (int i = 0; i < 100; ++i) {
        // "ż" takes two bytes in UTF-8, so a cut by bytes would keep half as many as a cut by
        // characters.
        polish += "ż";
    }
    PutProgram({{"Abcdefghijklmn", "Zawsze", kSet, "", "", "Q1", "", comment},
                {"Łąka", "Zawsze", kSet, "", "", "Q2", "", polish},
                {"", "Zawsze", kSet, "", "", "Q3", "", "a\tb"}});
    const std::string text = SaveToText();
    // The 14-character label keeps 13 characters, and the 100-character comment keeps 78.
    EXPECT_NE(text.find(" :Abcdefghijklm ;" + std::string(78, 'z') + "\r\n"), std::string::npos);
    std::string polish78;
    for (int i = 0; i < 78; ++i) {
        polish78 += "ż";
    }
    // The same 78-character limit applies to two-byte letters, and "Łąka" is short enough to stay
    // whole.
    EXPECT_NE(text.find(" :Łąka ;" + polish78 + "\r\n"), std::string::npos);
    // A control character would end the comment early when read back.
    EXPECT_NE(text.find(" ;a b\r\n"), std::string::npos);

    ProgramGrid reopened;
    LabelBook book;
    OpenText(text, reopened, book);
    // The cut label and comment are read back exactly as they were written.
    EXPECT_EQ(reopened.Cell(ColLabel, 1), "Abcdefghijklm");
    EXPECT_EQ(reopened.Cell(ColComment, 2), polish78);
}

TEST_F(ProgramFileTest, LabelsAFileWouldMergeAreRefusedSoNoSaveMovesAJump) {
    // The file keeps 13 characters of a label: these two would become one.
    PutProgram({{"PompaGlownaNr1", "Zawsze", kSet, "", "", "Q1", "", ""},
                {"PompaGlownaNr2", "Zawsze", kSet, "", "", "Q2", "", ""},
                {"", "Zawsze", kJump, "PompaGlownaNr2", "", "", "", ""}});
    const auto file = home.path() / "alike.VXp";
    std::string message;
    // Both labels cut down to "PompaGlownaNr", so the save is refused before any file is created.
    EXPECT_EQ(SaveProgramFile(file, grid, labels, catalogues, texts, message), SaveStatus::Invalid);
    // The message names row 2, the second of the two clashing labels.
    EXPECT_EQ(message, "Wiersz 2: niejednoznaczna etykieta");
    EXPECT_FALSE(std::filesystem::exists(file));

    // Labels of 14 and 15 characters that differ within 13 keep every jump where it was,
    // over two saves.
    PutProgram({{"PompaGlownaNr1", "Zawsze", kSet, "", "", "Q1", "", ""},
                {"ZaworBocznyNr12", "Zawsze", kSet, "", "", "Q2", "", ""},
                {"", "Zawsze", kJump, "ZaworBocznyNr12", "", "", "", ""},
                {"", "Zawsze", kJump, "PompaGlownaNr1", "", "", "", ""}});
    // Each pass saves and then reopens into the same grid. The second save must still give X words
    // 1 and 0, the rows before rows 2 and 1, so the cut labels still point at the same rows.
    for (int save = 0; save < 2; ++save) {
        const std::string text = SaveToText();
        EXPECT_NE(text.find("0x0003 0x0018 0x00000001 0x00000001 "), std::string::npos) << text;
        EXPECT_NE(text.find("0x0004 0x0018 0x00000001 0x00000000 "), std::string::npos) << text;
        OpenText(text, grid, labels);
    }
    // After reopening, both jump targets hold only the 13 characters the file keeps.
    EXPECT_EQ(grid.Cell(ColParam1, 3), "ZaworBocznyNr");
    EXPECT_EQ(grid.Cell(ColParam1, 4), "PompaGlownaNr");
}

TEST_F(ProgramFileTest, EachLineIsDecodedOnItsOwn) {
    // UTF-8 lines with one line typed on the old platform (Windows-1250 "Łódź").
    const std::string text =
        "0x0001 0x0010 0x02000010 0x00000000 0x00000000 0x03000000 0x00000000 "
        ":Wejście ;zażółć gęślą jaźń\r\n"
        "0x0002 0x0010 0x02000010 0x00000000 0x00000000 0x03000000 0x00000000 "
        ";\xA3\xF3\x64\x9F\r\n"
        "0x0003 0x0010 0x02000010 0x00000000 0x00000000 0x03000000 0x00000000 ;ćma\n";
    // The second line is not valid UTF-8, yet its neighbours stay UTF-8. The last line ends with
    // LF alone and is still read.
    const OpenResult result = OpenText(text, grid, labels);
    EXPECT_EQ(result.linesRead, 3);
    EXPECT_EQ(grid.Cell(ColLabel, 1), "Wejście");
    EXPECT_EQ(grid.Cell(ColComment, 1), "zażółć gęślą jaźń");
    EXPECT_EQ(grid.Cell(ColComment, 2), "Łódź");
    EXPECT_EQ(grid.Cell(ColComment, 3), "ćma");
}

TEST_F(ProgramFileTest, OpensOldPlatformFiles) {
    // Windows-1250: "Wejście" and "Żółć i ęą", lines ended by CR LF.
    const std::string cp1250 =
        "0x0001 0x0010 0x02000010 0x00000000 0x00000000 0x03000000 0x00000000 "
        ":Wej\x9C"
        "cie ;\xAF\xF3\xB3\xE6 i \xEA\xB9\r\n"
        "0x0002 0x0018 0x00000001 0x00000000 0x00000000 0x00000000 0x00000000\r\n";
    const OpenResult result = OpenText(cp1250, grid, labels);
    EXPECT_EQ(result.linesRead, 2);
    EXPECT_EQ(grid.Cell(ColLabel, 1), "Wejście");
    EXPECT_EQ(grid.Cell(ColComment, 1), "Żółć i ęą");
    // The jump's X word 0 refers to row 1, so it opens showing that row's label.
    EXPECT_EQ(grid.Cell(ColParam1, 2), "Wejście");

    // The same file with LF line ends reads the same.
    ProgramGrid unix;
    LabelBook book;
    std::string lf = cp1250;
    // Removing every CR leaves LF-only line ends.
    std::erase(lf, '\r');
    OpenText(lf, unix, book);
    ExpectSameRows(grid, unix);
}

TEST_F(ProgramFileTest, LinesWithoutRowOrFunctionAreSkippedAndCounted) {
    const std::string words = " 0x00000001 0x00000000 0x00000000 0x03000000 0x00000000";
    const std::string text = "0x0001 0x0010" + words + " ;kept\r\n" + "0x0000 0x0010" + words +
                             "\r\n" +                           // row 0
                             "0x0401 0x0010" + words + "\r\n" + // row beyond 1024
                             "0x0002 0x0040" + words + "\r\n" + // code 64
                             "0x0003 0x0030" + words + "\r\n" + // free catalogue entry
                             "0x0400 0x0011" + words + " :Last\r\n";
    const OpenResult result = OpenText(text, grid, labels);
    EXPECT_EQ(result.status, OpenStatus::Opened);
    EXPECT_EQ(result.linesRead, 2);
    EXPECT_EQ(result.linesSkipped, 4);
    // These are 1-based line numbers in the file, not grid rows.
    EXPECT_EQ(result.skippedFileLines, (std::vector<std::size_t>{2, 3, 4, 5}));
    EXPECT_EQ(grid.Cell(ColComment, 1), "kept");
    // Rows 2 and 3 were named only by skipped lines, so they stay empty.
    EXPECT_EQ(grid.Cell(ColFunction, 2), "");
    EXPECT_EQ(grid.Cell(ColFunction, 3), "");
    EXPECT_EQ(grid.Cell(ColFunction, 1024), "kasowanie stanu");
    EXPECT_EQ(grid.Cell(ColLabel, 1024), "Last");
}

TEST_F(ProgramFileTest, NumberTokensOfOtherWriters) {
    struct Case {
        const char* token;
        std::optional<uint32_t> value;
    };
    // Tokens are read as hex with or without a 0x or 0X prefix. "0x" gives 0, a value too long
    // saturates at 0xFFFFFFFF, reading stops at the first non-hex character, and only a token with
    // no hex digits at all gives nothing.
    const Case cases[] = {
        {"0x0001", 1},      {"0001", 1},
        {"000A", 10},       {"0X0010", 16},
        {"1", 1},           {"zz", {}},
        {"0x", 0},          {"0xFFFFFFFFF", 0xFFFFFFFFu},
        {"0x0012zz", 0x12}, {"0x02000012", 0x02000012},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadFileNumber(c.token), c.value) << c.token;
    }
    // A word that does not read keeps the value of the token before it.
    const auto lines = ParseProgramFileText("0x0001 0x0010 0x00000001 junk 0x0 0x03000000 0x0");
    ASSERT_EQ(lines.size(), 1u);
    // words[0] is the first word after the function; words[1] is the junk token, so it repeats
    // words[0].
    EXPECT_EQ(lines[0].words[1], 1u);
    // With no ':' in the line, no label is read.
    EXPECT_FALSE(lines[0].label);
}

TEST_F(ProgramFileTest, GapInTheFileFailsTheSaveAndWritesNothing) {
    // The file names only row 10, so rows 1 to 9 stay empty.
    OpenText("0x000A 0x0010 0x00000001 0x0 0x0 0x03000000 0x0\r\n", grid, labels);
    EXPECT_EQ(grid.Cell(ColFunction, 10), kSet);
    const auto file = home.path() / "gap.VXp";
    std::string message;
    // The empty rows above a used row make the program invalid. The message names row 9, and no
    // file is written.
    EXPECT_EQ(SaveProgramFile(file, grid, labels, catalogues, texts, message), SaveStatus::Invalid);
    EXPECT_EQ(message, "Wiersz 9: brak nazwy funkcji");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ProgramFileTest, FailedSaveKeepsTheOldFile) {
    // The 70-character comment makes the saved line longer than the 40-byte limit set below.
    PutProgram({{"", "Zawsze", kSet, "", "", "Q1", "", std::string(70, 'x')}});
    const auto file = home.path() / "keep.VXp";
    WriteFileBytes(file, "old program\r\n");

    // Let the write fail half way: files may not grow beyond 40 bytes.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool written = WriteProgramFile(file, grid, labels, catalogues);
    // The limit and the handler are restored before any expectation, so a failure cannot leave
    // them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFileBytes(file), "old program\r\n");
    int entries = 0;
    // Only the old file may remain; any temporary file made for the write must have been removed.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "the temporary file was left behind";

    // Nothing in the way: the file is replaced.
    EXPECT_TRUE(WriteProgramFile(file, grid, labels, catalogues));
    // With the limit lifted, the same call replaces the old bytes.
    EXPECT_EQ(ReadFileBytes(file).substr(0, 6), "0x0001");
}

TEST_F(ProgramFileTest, OpenReplacesTheProgramButAMissingFileChangesNothing) {
    PutProgram({{"Old", "Zawsze", kSet, "", "", "Q1", "", ""},
                {"", "Zawsze", kSet, "", "", "Q2", "", "second"}});
    // A file that cannot be read leaves the grid and the labels as they were.
    EXPECT_EQ(OpenProgramFile(home.path() / "missing.VXp", grid, labels, catalogues).status,
              OpenStatus::CannotRead);
    EXPECT_EQ(grid.Cell(ColLabel, 1), "Old");

    // A successful open clears the whole program first, so only the row read from the file
    // remains.
    OpenText("0x0001 0x0011 0x00000001 0x0 0x0 0x03000002 0x0\r\n", grid, labels);
    EXPECT_EQ(grid.Cell(ColLabel, 1), "");
    EXPECT_EQ(grid.Cell(ColResult, 1), "Q3");
    EXPECT_EQ(grid.Cell(ColFunction, 2), "");
    EXPECT_EQ(grid.Cell(ColComment, 2), "");
}

} // namespace
} // namespace vx::test
