/*
 * Converts program-grid cell texts to 32-bit operand words and back, using the function, variable
 * and constant-word catalogues read-only. EncodeOperand parses one text into a word and
 * DecodeOperand turns a word back into cell text and modifier. ExportNotation gives a padded
 * one-line form with a modifier prefix. EncodeGridRow and DecodeGridRow apply these to the five
 * operand columns of one row, taking the function from the Function cell by exact name or from the
 * encoded catalogue index.
 */
#include "editor/model/cell_notation.h"

#include "common/platform/utf8.h"
#include "editor/model/number_text.h"
#include "editor/model/text_fold.h"

#include <cstdio>

namespace vx {
namespace {

// Only these three columns carry a modifier; the result and error flag columns never do.
bool HasModifier(int column) {
    return column == ColCondition || column == ColParam1 || column == ColParam2;
}

// The parameter of column 4 or 5 has no type for this function.
bool ParameterAbsent(int column, const FunctionDef& def) {
    return (column == ColParam1 && def.typeX.empty()) || (column == ColParam2 && def.typeY.empty());
}

// The parameter of column 4 or 5 is exactly of type "bool".
bool ParameterBool(int column, const FunctionDef& def) {
    return (column == ColParam1 && def.typeX == "bool") ||
           (column == ColParam2 && def.typeY == "bool");
}

// Shows the whole word in hex without padding, e.g. 0x01020003 gives "** 0x1020003 **!!"; 32 bytes
// hold the longest form.
std::string UnresolvedText(OperandWord word) {
    char text[32];
    std::snprintf(text, sizeof text, "** 0x%X **!!", static_cast<unsigned>(word));
    return text;
}

const char* ExportPrefix(OperandWord word) {
    switch ((word >> 16) & 0xFu) {
    case 1:
        return "n ";
    case 2:
        return "/ ";
    case 3:
        return "\\ ";
    case 4:
        return "X ";
    default:
        return "  ";
    }
}

// Utf8Cut yields the first whole character, so its byte size is the offset to skip, e.g. "#abc"
// gives "abc"; empty text gives empty.
std::string WithoutFirstCharacter(std::string_view text) {
    const std::size_t length = Utf8Length(text);
    if (length == 0) {
        return {};
    }
    const std::string first = Utf8Cut(text, 1);
    return std::string(text.substr(first.size()));
}

} // namespace

namespace {

// A constant word matches a text ignoring letter case; an empty word matches nothing.
bool IsWord(std::string_view text, const std::string& word) {
    return !word.empty() && EqualsFold(text, word);
}

} // namespace

bool IsAlwaysOrNever(std::string_view text, const ConstantWords& words) {
    return IsWord(text, words.always) || IsWord(text, words.never);
}

bool IsTrueOrFalse(std::string_view text, const ConstantWords& words) {
    return IsWord(text, words.truth) || IsWord(text, words.falsity);
}

// Tries in order: empty error flag or empty absent parameter, constant words, hex, plain decimal,
// then a variable name. Only the last can carry a modifier.
EncodeResult EncodeOperand(std::string_view text, int column, int function, int modifier,
                           const Catalogues& catalogues) {
    const std::string operand = Utf8Cut(text, kOperandMaxChars);
    const FunctionDef& def = catalogues.functions.Entry(function);
    const ConstantWords& words = catalogues.words;

    // An empty error flag is 0 whatever the function.
    if (column == ColErrorFlag && operand.empty()) {
        return {true, 0};
    }
    if (operand.empty() && ParameterAbsent(column, def)) {
        return {true, 0};
    }
    if (HasModifier(column)) {
        // Constant words are recognised only in modifier columns; in the result or error flag
        // column such a text is looked up as a variable name.
        if (IsWord(operand, words.always) || IsWord(operand, words.truth)) {
            return {true, 1};
        }
        if (IsWord(operand, words.never) || IsWord(operand, words.falsity)) {
            return {true, 0};
        }
    }
    // A bad hex text fails with word 0, unlike an unknown name, which gives kUnresolvedWord.
    if (operand.size() >= 2 && operand[0] == '0' && (operand[1] == 'x' || operand[1] == 'X')) {
        const auto value = ParseHexDigits(std::string_view(operand).substr(2));
        if (!value) {
            return {false, 0};
        }
        return {true, *value};
    }
    // Digits only, with no sign, so "-1" falls through to the name lookup; an empty text in the
    // other columns also reaches this branch.
    if (operand.find_first_not_of("0123456789") == std::string::npos) {
        const auto value = ParseUnsignedDecimal(operand);
        if (!value) {
            return {false, 0};
        }
        return {true, *value};
    }
    const auto ref = catalogues.variables.FindByName(operand);
    if (!ref) {
        return {false, kUnresolvedWord};
    }
    OperandWord word = catalogues.variables.ElementWord(*ref);
    // The modifier is masked to 8 bits and placed in bits 16-23, e.g. word 0x02000010 with
    // modifier 2 becomes 0x02020010; constants never carry one.
    if (HasModifier(column)) {
        word |= (static_cast<OperandWord>(modifier) & 0xFFu) << 16;
    }
    return {true, word};
}

EncodeResult EncodeCell(const ProgramGrid& grid, int column, int row, int function,
                        const Catalogues& catalogues) {
    return EncodeOperand(grid.Cell(column, row), column, function, grid.Modifier(column, row),
                         catalogues);
}

// A nonzero space, or any word in the result column, is treated as a variable. An unresolved
// result leaves empty text and valid false; elsewhere the hex text is shown.
DecodeResult DecodeOperand(OperandWord word, int column, int function,
                           const Catalogues& catalogues) {
    const std::uint8_t space = SpaceOf(word);
    DecodeResult result;
    if (space != 0 || column == ColResult) {
        const auto ref = catalogues.variables.FindByAddress(space, AddressOf(word));
        if (ref) {
            result.valid = true;
            result.text = catalogues.variables.ElementName(*ref);
            result.modifier = ModifierOf(word);
        } else if (column != ColResult) {
            result.text = UnresolvedText(word);
        }
        return result;
    }
    const FunctionDef& def = catalogues.functions.Entry(function);
    const ConstantWords& words = catalogues.words;
    result.valid = true;
    if (column == ColErrorFlag || ParameterAbsent(column, def)) {
        return result;
    }
    // Values 0 and 1 become words only in the condition column or a bool parameter; other
    // constants print as signed decimal, so 0xFFFFFFFF shows "-1".
    if (word <= 1 && column == ColCondition) {
        result.text = word == 1 ? words.always : words.never;
    } else if (word <= 1 && ParameterBool(column, def)) {
        result.text = word == 1 ? words.truth : words.falsity;
    } else {
        result.text = std::to_string(static_cast<std::int32_t>(word));
    }
    return result;
}

bool DecodeCell(ProgramGrid& grid, int column, int row, OperandWord word, int function,
                const Catalogues& catalogues) {
    // Rejects non-operand columns and non-program rows before anything is written.
    if (!IsOperandColumn(column) || !ProgramGrid::IsProgramRow(row)) {
        return false;
    }
    const DecodeResult decoded = DecodeOperand(word, column, function, catalogues);
    grid.SetCell(column, row, decoded.text);
    if (HasModifier(column)) {
        grid.SetModifier(column, row, decoded.modifier);
    }
    return decoded.valid;
}

// Follows DecodeOperand's branches, but every text starts with the prefix, and an unresolved
// result column also gets the hex text.
ExportResult ExportNotation(int column, OperandWord word, int function,
                            const Catalogues& catalogues) {
    ExportResult result;
    result.text = ExportPrefix(word);
    const std::uint8_t space = SpaceOf(word);
    if (space != 0 || column == ColResult) {
        const auto ref = catalogues.variables.FindByAddress(space, AddressOf(word));
        if (ref) {
            result.valid = true;
            result.text += catalogues.variables.ElementName(*ref);
        } else {
            result.text += UnresolvedText(word);
        }
    } else {
        const FunctionDef& def = catalogues.functions.Entry(function);
        const ConstantWords& words = catalogues.words;
        result.valid = true;
        // An error flag or an absent parameter shows the prefix alone.
        if (column != ColErrorFlag && !ParameterAbsent(column, def)) {
            if (word <= 1 && column == ColCondition) {
                result.text += word == 1 ? words.always : words.never;
            } else if (word <= 1 && ParameterBool(column, def)) {
                result.text += word == 1 ? words.truth : words.falsity;
            } else {
                result.text += std::to_string(static_cast<std::int32_t>(word));
            }
        }
    }
    const std::size_t length = Utf8Length(result.text);
    // Pads to 12 characters, never cuts, e.g. "/ In3" is 5 characters and gets 7 spaces.
    if (length < 12) {
        result.text.append(12 - length, ' ');
    }
    return result;
}

// Label and Comment texts lose their first character; Param1 is stored as given. Returns SetCell's
// outcome; any other kind gives false.
bool SetTextCell(ProgramGrid& grid, TextCellKind kind, int row, std::string_view text) {
    switch (kind) {
    case TextCellKind::Label:
        return grid.SetCell(ColLabel, row, WithoutFirstCharacter(text));
    case TextCellKind::Comment:
        return grid.SetCell(ColComment, row, WithoutFirstCharacter(text));
    case TextCellKind::Param1:
        return grid.SetCell(ColParam1, row, text);
    }
    return false;
}

bool EncodeGridRow(const ProgramGrid& grid, int row, const Catalogues& catalogues,
                   EncodedRow& out) {
    const int function = catalogues.functions.FindExact(grid.Cell(ColFunction, row));
    out.line = static_cast<std::uint16_t>(row - 1);
    out.function = function < 0 ? 0xFFFFu : static_cast<std::uint16_t>(function);
    out.condition = EncodeCell(grid, ColCondition, row, function, catalogues).word;
    out.paramX = EncodeCell(grid, ColParam1, row, function, catalogues).word;
    out.paramY = EncodeCell(grid, ColParam2, row, function, catalogues).word;
    out.result = EncodeCell(grid, ColResult, row, function, catalogues).word;
    out.errorFlag = EncodeCell(grid, ColErrorFlag, row, function, catalogues).word;
    out.label = grid.Cell(ColLabel, row);
    out.comment = grid.Cell(ColComment, row);
    return function >= 0;
}

bool DecodeGridRow(ProgramGrid& grid, int row, const EncodedRow& encoded,
                   const Catalogues& catalogues) {
    if (!ProgramGrid::IsProgramRow(row)) {
        return false;
    }
    // An out-of-range index gives the free entry, so the Function cell is set empty.
    const int function = encoded.function;
    grid.SetCell(ColFunction, row, catalogues.functions.Entry(function).name);
    bool valid = DecodeCell(grid, ColCondition, row, encoded.condition, function, catalogues);
    // The call stands left of && so every cell is decoded even after an earlier failure.
    valid = DecodeCell(grid, ColParam1, row, encoded.paramX, function, catalogues) && valid;
    valid = DecodeCell(grid, ColParam2, row, encoded.paramY, function, catalogues) && valid;
    // A function without result leaves the result cell empty; that is no fault.
    const bool resultValid = DecodeCell(grid, ColResult, row, encoded.result, function, catalogues);
    valid = (resultValid || catalogues.functions.Entry(function).typeResult.empty()) && valid;
    valid = DecodeCell(grid, ColErrorFlag, row, encoded.errorFlag, function, catalogues) && valid;
    grid.SetCell(ColLabel, row, encoded.label);
    grid.SetCell(ColComment, row, encoded.comment);
    return valid;
}

} // namespace vx
