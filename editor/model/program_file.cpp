/*
 * Turns program files into grid rows and grid rows into file text. Opening reads the whole file,
 * clears the program, decodes the bytes line by line to UTF-8 and parses them into records.
 * FillRow places each record in its row, and NumbersToLabels then turns jump numbers into labels.
 * Saving runs CheckProgram, then FormatProgramFile encodes each used row as one hexadecimal line,
 * and WriteFileAtomically stores the result. Each function that reads the grid for a file calls
 * LabelsToNumbers first and NumbersToLabels afterwards, so between calls the grid always holds
 * labels.
 */
#include "editor/model/program_file.h"

#include "common/platform/atomic_file.h"
#include "common/platform/utf8.h"
#include "editor/model/cell_notation.h"
#include "editor/model/program_file_parser.h"
#include "editor/model/validation.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace vx {
namespace {

// The cut counts the " :" prefix as well as the label.
constexpr std::size_t kLabelFieldChars = 2 + kStoredLabelChars; // " :" + label
// This cut also counts the " ;" prefix, so the comment keeps two characters fewer than this limit.
constexpr std::size_t kStoredCommentChars = 80;                 // " ;" + comment

// Same order as ProgramFileLine::words: condition, parameter X, parameter Y, result, error flag.
constexpr std::array<int, 5> kWordColumns = {ColCondition, ColParam1, ColParam2, ColResult,
                                             ColErrorFlag};

// Rejects a record with no row or code, a row outside 1..kProgramLines, a code of kFunctionCount
// or more, or a catalogue entry with no name. Each word is decoded with the function number as
// context, and SetCell normalises the label and comment texts.
bool FillRow(const ProgramFileLine& line, ProgramGrid& grid, const Catalogues& catalogues) {
    if (!line.row || !line.code || *line.row < 1 || *line.row > kProgramLines ||
        *line.code >= static_cast<uint32_t>(kFunctionCount)) {
        return false;
    }
    const int row = static_cast<int>(*line.row);
    const int function = static_cast<int>(*line.code);
    const FunctionDef& entry = catalogues.functions.Entry(function);
    if (entry.name.empty()) {
        return false;
    }
    grid.SetCell(ColFunction, row, entry.name);
    for (size_t i = 0; i < kWordColumns.size(); ++i) {
        DecodeCell(grid, kWordColumns[i], row, line.words[i], function, catalogues);
    }
    if (line.label) {
        grid.SetCell(ColLabel, row, *line.label);
    }
    if (line.comment) {
        grid.SetCell(ColComment, row, *line.comment);
    }
    return true;
}

// Bytes below 0x20 become spaces, because the parser's RestOfLine stops at the first control
// character and would cut the comment there. UTF-8 bytes are unaffected because they compare as
// unsigned.
std::string CommentForFile(std::string_view comment) {
    std::string text(comment);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    return text;
}

} // namespace

void ClearProgram(ProgramGrid& grid, LabelBook& labels) {
    labels.Clear();
    grid.ClearProgram();
}

// The status is Opened from the start because nothing below can fail; a line that fits no row is
// only counted.
OpenResult LoadProgramText(std::string_view bytes, ProgramGrid& grid, LabelBook& labels,
                           const Catalogues& catalogues) {
    OpenResult result;
    result.status = OpenStatus::Opened;
    ClearProgram(grid, labels);
    // Decided line by line: one line typed on the old platform must not garble the rest.
    const std::string text = DecodeFileLines(bytes);
    for (const ProgramFileLine& line : ParseProgramFileText(text)) {
        if (FillRow(line, grid, catalogues)) {
            ++result.linesRead;
        } else {
            ++result.linesSkipped;
            result.skippedFileLines.push_back(line.fileLine);
        }
    }
    // Runs only after every row is filled, because a jump may target a row that comes later in the
    // file.
    labels.NumbersToLabels(grid, catalogues);
    return result;
}

// Every failure returns a default OpenResult (CannotRead) before LoadProgramText clears anything,
// so the grid is left as it was. The size is checked again after reading because the file can grow
// between the two checks.
OpenResult OpenProgramFile(const std::filesystem::path& file, ProgramGrid& grid, LabelBook& labels,
                           const Catalogues& catalogues) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return {};
    }
    const auto size = std::filesystem::file_size(file, error);
    if (error) {
        return {};
    }
    if (size > kProgramFileMaxBytes) {
        return {OpenStatus::TooLarge, 0, 0, {}};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.size() > kProgramFileMaxBytes) {
        return {};
    }
    return LoadProgramText(bytes, grid, labels, catalogues);
}

bool CheckProgram(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                  const ModelTexts& texts, std::string& message) {
    // Validation sees jump targets as numbers; the labels come back whatever the validation
    // outcome.
    labels.LabelsToNumbers(grid, catalogues);
    const bool valid = ValidateProgram(grid, catalogues, texts, message);
    labels.NumbersToLabels(grid, catalogues);
    return valid;
}

// The counter is written as four lowercase hexadecimal digits and the rest as uppercase; for
// example, counter 1 and function 0x18 begin "0x0001 0x0018". The 96-byte buffer holds the 68
// characters plus the terminating zero.
std::string FormatProgramFileLine(std::uint16_t counter, const EncodedRow& row) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "0x%04x 0x%04X 0x%08X 0x%08X 0x%08X 0x%08X 0x%08X",
                  counter, row.function, row.condition, row.paramX, row.paramY, row.result,
                  row.errorFlag);
    std::string line = numbers;
    if (!row.label.empty()) {
        line += Utf8Cut(" :" + row.label, kLabelFieldChars);
    }
    if (!row.comment.empty()) {
        line += Utf8Cut(" ;" + CommentForFile(row.comment), kStoredCommentChars);
    }
    line += "\r\n";
    return line;
}

std::string FormatProgramFile(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues) {
    labels.LabelsToNumbers(grid, catalogues);
    std::string text;
    std::uint16_t counter = 0;
    // Rows with an empty Function cell are skipped without advancing the counter, so the written
    // lines are numbered 1, 2, 3 and so on. When the file is read back, FillRow puts each line
    // into the row its counter names, which closes any gaps.
    for (int row = 1; row < kGridRows; ++row) {
        if (grid.Cell(ColFunction, row).empty()) {
            continue;
        }
        EncodedRow encoded;
        if (!EncodeGridRow(grid, row, catalogues, encoded)) {
            continue; // only after a failed check; CheckProgram refuses such a program
        }
        // The file keeps the catalogue entry's code in place of the value EncodeGridRow left in
        // function.
        encoded.function = catalogues.functions.Entry(encoded.function).code;
        text += FormatProgramFileLine(++counter, encoded);
    }
    labels.NumbersToLabels(grid, catalogues);
    return text;
}

bool WriteProgramFile(const std::filesystem::path& file, ProgramGrid& grid, LabelBook& labels,
                      const Catalogues& catalogues) {
    return WriteFileAtomically(file, FormatProgramFile(grid, labels, catalogues));
}

// The file is touched only after CheckProgram has passed.
SaveStatus SaveProgramFile(const std::filesystem::path& file, ProgramGrid& grid, LabelBook& labels,
                           const Catalogues& catalogues, const ModelTexts& texts,
                           std::string& message) {
    if (!CheckProgram(grid, labels, catalogues, texts, message)) {
        return SaveStatus::Invalid;
    }
    return WriteProgramFile(file, grid, labels, catalogues) ? SaveStatus::Saved
                                                            : SaveStatus::CannotWrite;
}

} // namespace vx
