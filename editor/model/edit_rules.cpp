/*
 * Applies the rules for editing the program grid by hand: filtering typed keys, building in-cell
 * choice lists, checking a cell when it is left, setting the modifier images and digit buttons,
 * and tracking mouse row selection. Most functions first look up the row's function loosely and
 * read its parameter types (typeX for column 4, typeY for column 5) to decide what a column
 * accepts. ApplyDigit goes through ControlsForCell, so a digit only takes effect while its button
 * would be enabled. LeaveCell is the one step that changes the LabelBook. GridSelectionRules keeps
 * the current cell, the anchor, the selected row range and three mode flags, which RowMode and
 * CellMode always set together.
 */
#include "editor/model/edit_rules.h"

#include "common/platform/utf8.h"
#include "editor/model/cell_notation.h"
#include "editor/model/text_fold.h"

#include <algorithm>

namespace vx {
namespace {

bool IsAsciiLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

bool IsAsciiDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

bool IsParameterColumn(int column) {
    return column == ColParam1 || column == ColParam2;
}

bool HasModifierColumn(int column) {
    return column == ColCondition || IsParameterColumn(column);
}

// Type of the parameter a column 4 or 5 holds.
const std::string& ParameterType(const FunctionDef& entry, int column) {
    // Every column other than ColParam1 reads typeY, so callers pass only column 4 or 5.
    return column == ColParam1 ? entry.typeX : entry.typeY;
}

// A text with a letter in it is not a number being typed (names, constant words, the
// "** 0x.. **!!" of an unresolved word); bytes of non-ASCII characters count as letters.
bool ContainsLetter(std::string_view text) {
    // An empty text has no letter, so ApplyDigit appends to it.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || IsAsciiLetter(byte);
    });
}

} // namespace

// An all-blank Function cell gives -1 without consulting the catalogue.
int RowFunctionLoose(const ProgramGrid& grid, const FunctionCatalogue& functions, int row) {
    const std::string& name = grid.Cell(ColFunction, row);
    if (TrimBlank(name).empty()) {
        return -1;
    }
    return functions.FindLoose(name);
}

KeyVerdict FilterKey(const KeyContext& context, char32_t key, const FunctionCatalogue& functions) {
    const int column = context.column;
    const bool backspace = key == kBackspaceKey;
    // Columns 4 to 8 refuse every key, even backspace, while the row has no known function. This
    // check comes first, so from here on a parameter column always has context.function >= 0.
    if (column >= ColParam1 && column <= ColComment && context.function < 0) {
        return KeyVerdict::Refuse;
    }
    if (column == ColLabel) {
        if (backspace) {
            return KeyVerdict::Accept;
        }
        // A leading digit or "_" is accepted here; FixLabel drops characters up to the first
        // letter afterwards.
        if (key != U'_' && !IsAsciiDigit(key) && !IsAsciiLetter(key)) {
            return KeyVerdict::Refuse;
        }
        // The length is counted in characters, not bytes. A full label refuses even a valid key,
        // but backspace was accepted above.
        return Utf8Length(context.text) >= kStoredLabelChars ? KeyVerdict::Refuse
                                                             : KeyVerdict::Accept;
    }
    if (column == ColComment) {
        // Backspace is always accepted; any other key is refused once the comment holds
        // kCommentMaxChars characters.
        return !backspace && Utf8Length(context.text) >= kCommentMaxChars ? KeyVerdict::Refuse
                                                                          : KeyVerdict::Accept;
    }
    if (IsParameterColumn(column)) {
        const std::string& type = ParameterType(functions.Entry(context.function), column);
        if (type.empty()) {
            return KeyVerdict::Refuse;
        }
        // Exact comparison with "bool". Only 0 and 1 are handled, so a bool parameter never
        // reaches the space check below and cannot open the list by typing.
        if (type == "bool") {
            if (key == U'1') {
                return KeyVerdict::WriteTrue;
            }
            return key == U'0' ? KeyVerdict::WriteFalse : KeyVerdict::Refuse;
        }
    }
    // Only the first key opens the list; later spaces are typed. This applies to columns 2, 3, 6,
    // 7 and to non-bool parameters.
    if (key == U' ' && context.firstKeyInCell) {
        return KeyVerdict::OpenList;
    }
    return KeyVerdict::Accept;
}

// Works byte by byte, so each byte of a non-ASCII character is dropped. Example: "9_ab-c" filters
// to "9_abc", then loses "9_" and gives "abc". A text with no letter gives "".
std::string FixLabel(std::string_view text) {
    std::string label;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '_' || IsAsciiDigit(byte) || IsAsciiLetter(byte)) {
            label += c;
        }
    }
    const auto letter = std::find_if(label.begin(), label.end(), [](char c) {
        return IsAsciiLetter(static_cast<unsigned char>(c));
    });
    label.erase(label.begin(), letter);
    if (label.size() > kStoredLabelChars) {
        // Only ASCII is left, so cutting bytes cuts characters.
        label.resize(kStoredLabelChars);
    }
    return label;
}

InCellChoices InCellChoicesFor(const ProgramGrid& grid, const Catalogues& catalogues,
                               const LabelBook& labels, int column, int row) {
    InCellChoices choices;
    const FunctionCatalogue& functions = catalogues.functions;
    const auto add = [&choices](std::vector<std::string> names) {
        choices.items.insert(choices.items.end(), std::make_move_iterator(names.begin()),
                             std::make_move_iterator(names.end()));
    };
    if (column == ColFunction) {
        for (const FunctionDef& entry : functions.Entries()) {
            if (entry.name.empty()) {
                // Listing stops at the first entry without a name, so entries after a gap are not
                // offered.
                break;
            }
            choices.items.push_back(entry.name);
        }
    } else {
        int function = -1;
        // The condition list does not depend on the row's function, so column 2 never beeps.
        // Entry(-1) stands for "no function", whose types are empty.
        if (column != ColCondition) {
            function = functions.FindLoose(grid.Cell(ColFunction, row));
            if (function < 0) {
                choices.beep = true;
                return choices;
            }
        }
        const FunctionDef& entry = functions.Entry(function);
        // A parameter the function does not take gives an empty list without a beep; the early
        // return leaves show false.
        if (IsParameterColumn(column) && ParameterType(entry, column).empty()) {
            return choices;
        }
        const ConstantWords& words = catalogues.words;
        const VarCatalogue& variables = catalogues.variables;
        switch (column) {
        case ColCondition:
            // ALWAYS and NEVER come first, then bool variables with the same flags that parameters
            // use. Result and error flag use the opposite flags.
            choices.items = {words.always, words.never};
            add(variables.VariableNames("bool", true, false));
            break;
        case ColParam1:
        case ColParam2: {
            const std::string& type = ParameterType(entry, column);
            // Two different jump tests: labels are offered only when the Function cell spells the
            // jump name exactly, while variables are withheld whenever the loose lookup gives
            // kJumpFunction.
            const bool jump = function == kJumpFunction;
            if (column == ColParam1 && functions.IsJumpFunctionExact(grid.Cell(ColFunction, row))) {
                for (const LabelEntry& label : labels.LabelTable()) {
                    choices.items.push_back(label.text);
                }
            }
            if (type == "bool") {
                choices.items.push_back(words.truth);
                choices.items.push_back(words.falsity);
            }
            if (!(column == ColParam1 && jump)) {
                add(variables.VariableNames(type, true, false));
            }
            break;
        }
        case ColResult:
            if (!entry.typeResult.empty()) {
                add(variables.VariableNames(entry.typeResult, false, true));
            }
            break;
        case ColErrorFlag:
            add(variables.VariableNames("bool", false, true));
            break;
        default:
            break;
        }
    }
    // Label and comment columns and non-program rows build items but never show them.
    choices.show =
        ProgramGrid::IsProgramRow(row) && column >= ColCondition && column <= ColErrorFlag;
    return choices;
}

// Scans from the end, so the last equal item wins: items {"A", "B", "A"} with cell "A" give 2. The
// comparison is exact, with no case folding.
int PreselectedChoice(const std::vector<std::string>& items, std::string_view cellText) {
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
        if (items[static_cast<std::size_t>(i)] == cellText) {
            return i;
        }
    }
    return -1;
}

LeaveOutcome LeaveCell(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                       int column, int row) {
    LeaveOutcome outcome;
    const FunctionCatalogue& functions = catalogues.functions;
    if (column == ColLabel) {
        labels.RebuildLabelTable(grid);
    }
    if (column == ColParam1 && functions.IsJumpFunctionExact(grid.Cell(ColFunction, row))) {
        // FindLabelRow returns 0 for no match. The row joins the jump list even when the warning
        // is raised, and also when X holds a number.
        if (labels.FindLabelRow(grid.Cell(ColParam1, row)) == 0) {
            outcome.message = LeaveMessage::UnknownLabel;
        }
        labels.AddJumpRow(row);
    }
    if (column == ColFunction) {
        const std::string text = grid.Cell(ColFunction, row);
        if (!TrimBlank(text).empty()) {
            const int function = functions.FindLoose(text);
            // An unknown name refuses the move and leaves the typed text and the condition
            // untouched. A blank Function cell is accepted without any change.
            if (function < 0) {
                outcome.refused = true;
                outcome.message = LeaveMessage::UnknownFunction;
                return outcome;
            }
            // The typed spelling is replaced by the catalogue's, and an existing condition is
            // kept.
            grid.SetCell(ColFunction, row, functions.Entry(function).name);
            if (grid.Cell(ColCondition, row).empty()) {
                grid.SetCell(ColCondition, row, catalogues.words.always);
            }
        }
    }
    return outcome;
}

CellControls ControlsForCell(const ProgramGrid& grid, const Catalogues& catalogues, int column,
                             int row) {
    CellControls controls;
    const int function = RowFunctionLoose(grid, catalogues.functions, row);
    // An unknown function leaves every image and button disabled and the modifier at 0.
    if (function < 0) {
        return controls;
    }
    const FunctionDef& entry = catalogues.functions.Entry(function);
    const std::string& text = grid.Cell(column, row);
    if (HasModifierColumn(column)) {
        controls.modifier = grid.Modifier(column, row);
    }
    if (column == ColCondition) {
        controls.imagesEnabled = !IsAlwaysOrNever(text, catalogues.words);
    } else if (IsParameterColumn(column)) {
        // Parameter images need a type containing "bool", compared with case folded, and a cell
        // that is not TRUE or FALSE. Other columns keep images disabled.
        controls.imagesEnabled = !IsTrueOrFalse(text, catalogues.words) &&
                                 ContainsFold(ParameterType(entry, column), "bool");
    }

    // Condition gets 0 and 1 only, since word stays true but column 2 is excluded from 2 to 9. A
    // parameter of type "bool" gets word false and wordOrBool true, so 0 and 1 only. Label and
    // comment report every digit enabled, but ApplyDigit ignores them.
    const bool noDigits = column == ColFunction || column == ColResult || column == ColErrorFlag;
    bool word = true;
    bool wordOrBool = true;
    if (IsParameterColumn(column)) {
        const std::string& type = ParameterType(entry, column);
        word = ContainsFold(type, "word");
        wordOrBool = word || ContainsFold(type, "bool");
    }
    controls.digits2to9 = !noDigits && column != ColCondition && word;
    controls.digits01 = !noDigits && wordOrBool;
    return controls;
}

CellControls ControlsAfterChoice(const ProgramGrid& grid, const Catalogues& catalogues, int column,
                                 int row) {
    CellControls controls = ControlsForCell(grid, catalogues, column, row);
    // The digit flags stay as ControlsForCell set them.
    if (!HasModifierColumn(column)) {
        return controls;
    }
    const std::string& text = grid.Cell(column, row);
    // This runs even when the row's function is unknown, so for columns 2, 4 and 5 the images come
    // from the cell text alone.
    controls.modifier = grid.Modifier(column, row);
    controls.imagesEnabled = column == ColCondition ? !IsAlwaysOrNever(text, catalogues.words)
                                                    : !IsTrueOrFalse(text, catalogues.words);
    return controls;
}

bool ShowModifier(ProgramGrid& grid, int column, int row, int modifier, bool enabled) {
    // Only the presence of Function text is checked, not whether it names an entry. Example:
    // column 2, modifier 3, enabled with a function writes 3 and returns true; with an empty
    // Function cell it writes 0 and returns false.
    if (grid.Cell(ColFunction, row).empty() || !HasModifierColumn(column)) {
        enabled = false;
    }
    if (HasModifierColumn(column) && grid.Modifier(column, row) != (enabled ? modifier : 0)) {
        grid.SetModifier(column, row, enabled ? modifier : 0);
    }
    return enabled;
}

DigitEffect ApplyDigit(ProgramGrid& grid, const Catalogues& catalogues, int column, int row,
                       int digit) {
    if (!HasModifierColumn(column) || digit < 0 || digit > 9) {
        return DigitEffect::None;
    }
    const CellControls controls = ControlsForCell(grid, catalogues, column, row);
    // A digit counts only when its button would be enabled. This also guarantees function >= 0
    // below, because an unknown function disables every button.
    if (!(digit <= 1 ? controls.digits01 : controls.digits2to9)) {
        return DigitEffect::None;
    }
    const ConstantWords& words = catalogues.words;
    const int function = RowFunctionLoose(grid, catalogues.functions, row);
    const bool boolParameter =
        IsParameterColumn(column) &&
        ParameterType(catalogues.functions.Entry(function), column) == "bool";
    if (column == ColCondition || boolParameter) {
        if (digit > 1) {
            return DigitEffect::None;
        }
        const bool one = digit == 1;
        const std::string& text = column == ColCondition ? (one ? words.always : words.never)
                                                         : (one ? words.truth : words.falsity);
        grid.SetCell(column, row, text);
        ShowModifier(grid, column, row, 0, false);
        return DigitEffect::WroteConstant;
    }
    std::string text = grid.Cell(column, row);
    // A text containing a letter (a name, a constant word or an unresolved marker) is replaced.
    // "12" then 3 gives "123", "x1" then 7 gives "7", "0" then 0 stays "0", and "0" then 5 gives
    // "05". The modifier is left unchanged.
    if (ContainsLetter(text) || (text == "0" && digit == 0)) {
        text.clear();
    }
    text += static_cast<char>('0' + digit);
    grid.SetCell(column, row, text);
    return DigitEffect::Appended;
}

void GridSelectionRules::RowMode() {
    editing_ = false;
    rowSelect_ = true;
    rangeSelect_ = true;
}

void GridSelectionRules::RightClick(int row, int column) {
    current_ = {row, column};
    // rangeSelect_ starts true with rows 1..1 selected, so an early right click on row 1 only
    // moves the current cell.
    if (rangeSelect_ && row >= top_ && row <= bottom_) {
        return;
    }
    top_ = bottom_ = row;
    RowMode();
}

void GridSelectionRules::LeftClick(int row, int column, bool shift) {
    if (!shift) {
        anchor_ = {row, column};
        CellMode(row, column);
        return;
    }
    // The anchor is kept, so repeated Shift clicks all extend from the same row. With anchor row
    // 5, a Shift click on row 2 selects rows 2 to 5.
    current_ = {row, column};
    top_ = std::min(anchor_.row, row);
    bottom_ = std::max(anchor_.row, row);
    RowMode();
}

void GridSelectionRules::SetCurrent(int row, int column) {
    current_ = {row, column};
    // In row mode a move inside the selection keeps the range; a move outside collapses it to that
    // row but keeps row mode.
    if (!rowSelect_ || row < top_ || row > bottom_) {
        top_ = bottom_ = row;
    }
}

// The anchor is not moved, so a later Shift click extends from the last plain left click.
void GridSelectionRules::CellMode(int row, int column) {
    current_ = {row, column};
    top_ = bottom_ = row;
    editing_ = true;
    rowSelect_ = false;
    rangeSelect_ = false;
}

void GridSelectionRules::SelectRows(int top, int bottom) {
    top_ = std::min(top, bottom);
    bottom_ = std::max(top, bottom);
    // The bounds may come in either order; the current cell goes to the top row and keeps its
    // column.
    current_ = {top_, current_.column};
    RowMode();
}

} // namespace vx
