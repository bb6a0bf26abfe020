#pragma once

// Text notation of operands: cell text <-> OperandWord, the export notation of listings,
// and the text cells (label, comment) filled from program files.
//
// A function index outside 0..63 (or a free entry) stands for "no function": its typeX,
// typeY and typeResult are empty.

#include "editor/model/catalogue.h"
#include "editor/model/program_grid.h"

#include <string>
#include <string_view>

namespace vx {

struct EncodeResult {
    bool valid = false;
    OperandWord word = 0;
};

struct DecodeResult {
    bool valid = false;
    std::string text; // cell text
    int modifier = 0; // value for the hidden column (columns 2, 4, 5)
};

struct ExportResult {
    bool valid = false;
    std::string text; // at least 12 characters
};

// Encodes the text of operand column `column` (2, 4, 5, 6, 7) for function `function`.
// `modifier` is the value of the hidden modifier column (added for columns 2, 4, 5 when
// the text names a variable). The text is taken to its first 63 characters.
EncodeResult EncodeOperand(std::string_view text, int column, int function, int modifier,
                           const Catalogues& catalogues);

// Encodes a cell of the grid (reads the cell and its modifier column; writes nothing).
EncodeResult EncodeCell(const ProgramGrid& grid, int column, int row, int function,
                        const Catalogues& catalogues);

// The text (and modifier) a word decodes to in column `column` for current function
// `function`. Unresolved variable references give "** 0x%X **!!" (empty in the result
// column) and valid = false.
DecodeResult DecodeOperand(OperandWord word, int column, int function,
                           const Catalogues& catalogues);

// Decodes a word into a cell: writes the text and, for columns 2, 4, 5, the hidden
// modifier column. Column 7 with a constant word only empties the cell.
bool DecodeCell(ProgramGrid& grid, int column, int row, OperandWord word, int function,
                const Catalogues& catalogues);

// Export notation of a word: modifier prefix ("  ", "n ", "/ ", "\ ", "X ") and the
// operand, padded with spaces to at least 12 characters.
ExportResult ExportNotation(int column, OperandWord word, int function,
                            const Catalogues& catalogues);

// Kinds of SetTextCell, numbered like the columns they write.
enum class TextCellKind : int { Label = ColLabel, Param1 = ColParam1, Comment = ColComment };

// Label: column 1 gets the text without its first character (the ":" marker); Comment:
// column 8 gets the text without its first character (the ";" marker); Param1: column 4
// gets the text unchanged. Any other kind (or a row outside the program) is refused.
bool SetTextCell(ProgramGrid& grid, TextCellKind kind, int row, std::string_view text);

// True when the text equals one of the constant words ignoring letter case.
bool IsAlwaysOrNever(std::string_view text, const ConstantWords& words);
bool IsTrueOrFalse(std::string_view text, const ConstantWords& words);

// Encodes a whole program row: finds the function by exact name (index in `function`,
// -1 and false when the Function cell names no entry), then the five operands. Label and
// comment are copied as they stand; `line` is set to row - 1 and `function` to the index.
// Validity of the operands is not looked at (validation does that).
bool EncodeGridRow(const ProgramGrid& grid, int row, const Catalogues& catalogues, EncodedRow& out);

// Fills a program row from an encoded row whose `function` is a catalogue index: Function
// cell = that entry's name (empty for an index with no entry), then condition, X, Y,
// result and error flag decoded with that function; label and comment written as they
// stand (cut to the grid's limits). Returns whether every operand decoded validly (an
// unresolved result of a function without result does not count).
bool DecodeGridRow(ProgramGrid& grid, int row, const EncodedRow& encoded,
                   const Catalogues& catalogues);

} // namespace vx
