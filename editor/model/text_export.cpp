/*
 * Builds the printable listing as one string: two padded header lines from the column header texts
 * and an empty line. It then adds one CR LF line for each row whose Function cell names a
 * catalogue entry, with operands rendered by ExportNotation. ExportProgramText runs CheckProgram
 * first and writes only a program that passes, through an atomic file write.
 */
#include "editor/model/text_export.h"

#include "common/platform/utf8.h"
#include "common/platform/atomic_file.h"
#include "editor/model/cell_notation.h"
#include "editor/model/program_file.h"

#include <cstdio>

namespace vx {
namespace {

constexpr std::size_t kExportLabelChars = 15;
constexpr std::size_t kExportJumpTargetChars = 15;
constexpr std::size_t kExportCommentChars = 80;

// "%-Ns" counted in characters.
std::string PadRight(std::string_view text, std::size_t width) {
    // Pads by UTF-8 character count, not bytes, and never cuts: "Ąb" padded to 4 gets two spaces
    // although it is three bytes long.
    std::string out(text);
    const std::size_t length = Utf8Length(text);
    if (length < width) {
        out.append(width - length, ' ');
    }
    return out;
}

std::string HeaderLine(const ModelTexts& texts, int line) {
    const auto h = [&](int column) { return texts.Header(column, line); };
    // Fields of 4, 10, 10 and 32 characters, then four fields of 10, each after two spaces.
    std::string out = PadRight(h(0), 4) + " " + PadRight(h(1), 10) + "   " + PadRight(h(2), 10) +
                      PadRight(h(3), 32);
    for (int column = 4; column <= 7; ++column) {
        out += "  " + PadRight(h(column), 10);
    }
    // The lower line has one space less before the comment header.
    out += (line == 0 ? "  " : " ") + h(8) + "\r\n";
    return out;
}

std::string ExportLine(const ProgramGrid& grid, int row, int function, int counter,
                       const Catalogues& catalogues) {
    char number[16];
    // Counter 7 gives "   7 ".
    std::snprintf(number, sizeof number, "%4d ", counter);
    std::string line = number;

    // The label is cut to 15 characters and a colon is added, in a 10-wide field, so a longer
    // label pushes the rest of the line right.
    std::string label = Utf8Cut(grid.Cell(ColLabel, row), kExportLabelChars);
    if (!label.empty()) {
        label += ':';
    }
    line += PadRight(label, 10) + " ";

    const auto notation = [&](int column) {
        const OperandWord word = EncodeCell(grid, column, row, function, catalogues).word;
        return ExportNotation(column, word, function, catalogues).text;
    };
    line += notation(ColCondition);
    line += PadRight(catalogues.functions.Entry(function).name, 32);
    // A jump row prints its target cell text, a label after CheckProgram, cut to 15 characters in
    // a 48-wide field, in place of the four operand notations.
    if (function == kJumpFunction) {
        line += PadRight(Utf8Cut(grid.Cell(ColParam1, row), kExportJumpTargetChars), 48);
    } else {
        for (int column : {ColParam1, ColParam2, ColResult, ColErrorFlag}) {
            line += notation(column);
        }
    }
    const std::string& comment = grid.Cell(ColComment, row);
    if (!comment.empty()) {
        line += " // " + Utf8Cut(comment, kExportCommentChars);
    }
    line += "\r\n";
    return line;
}

} // namespace

std::string FormatExportHeader(const ModelTexts& texts) {
    return HeaderLine(texts, 0) + HeaderLine(texts, 1) + "\r\n";
}

std::string FormatTextExport(const ProgramGrid& grid, const Catalogues& catalogues,
                             const ModelTexts& texts) {
    std::string text = FormatExportHeader(texts);
    // The counter rises only for lines that are written, so listing numbers are consecutive and
    // are not the grid's row numbers.
    int counter = 0;
    for (int row = 1; row < kGridRows; ++row) {
        const std::string& name = grid.Cell(ColFunction, row);
        if (name.empty()) {
            continue;
        }
        const int function = catalogues.functions.FindExact(name);
        if (function < 0) {
            continue; // only after a failed check; CheckProgram refuses such a program
        }
        text += ExportLine(grid, row, function, ++counter, catalogues);
    }
    return text;
}

bool WriteTextExport(const std::filesystem::path& file, const ProgramGrid& grid,
                     const Catalogues& catalogues, const ModelTexts& texts) {
    return WriteFileAtomically(file, FormatTextExport(grid, catalogues, texts));
}

ExportStatus ExportProgramText(const std::filesystem::path& file, ProgramGrid& grid,
                               LabelBook& labels, const Catalogues& catalogues,
                               const ModelTexts& texts, std::string& message) {
    // CheckProgram takes the grid and labels as non-const; when it fails it fills the message and
    // no file is opened.
    if (!CheckProgram(grid, labels, catalogues, texts, message)) {
        return ExportStatus::Invalid;
    }
    return WriteTextExport(file, grid, catalogues, texts) ? ExportStatus::Written
                                                          : ExportStatus::CannotWrite;
}

} // namespace vx
