/*
 * Checks a program grid row by row and stops at the first fault, reporting its grid row and kind.
 * FaultKey turns the kind into a text key, and FormatValidationMessage builds the message from the
 * line-number text, the row and that fault text. ValidateProgram clears the message when no fault
 * is found.
 */
#include "editor/model/validation.h"

#include "common/platform/utf8.h"
#include "editor/model/cell_notation.h"

#include <string>
#include <unordered_map>

namespace vx {

const char* FaultKey(ValidationFault fault) {
    switch (fault) {
    case ValidationFault::NoFunctionName:
        return "INF_NF";
    case ValidationFault::UnknownFunction:
        return "INF_IF";
    case ValidationFault::UnknownLabel:
        return "INF_IL";
    case ValidationFault::BadCondition:
        return "INF_IC";
    case ValidationFault::BadParam1:
        return "INF_P1";
    case ValidationFault::BadParam2:
        return "INF_P2";
    case ValidationFault::BadResult:
        return "INF_IR";
    case ValidationFault::BadErrorFlag:
        return "INF_IE";
    case ValidationFault::AmbiguousLabel:
        return "INF_AL";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::optional<ValidationError> FindFirstFault(const ProgramGrid& grid,
                                              const Catalogues& catalogues) {
    // Stored form of each label of the rows so far, with the label as the grid holds it.
    std::unordered_map<std::string, std::string> storedLabels;
    for (int row = 1; row < kGridRows; ++row) {
        const std::string& name = grid.Cell(ColFunction, row);
        // An empty Function cell is allowed only at the end: with rows 1..3 used, row 4 empty and
        // row 5 used, row 4 is reported, while trailing empty rows pass.
        if (name.empty()) {
            // Cell() of row 1025 is empty, so the last row never fails here.
            if (!grid.Cell(ColFunction, row + 1).empty()) {
                return ValidationError{row, ValidationFault::NoFunctionName};
            }
            continue;
        }
        if (const std::string& label = grid.Cell(ColLabel, row); !label.empty()) {
            // Two labels that the file would store alike would become one, and a jump to
            // the second would go to the first after the next open.
            const auto [stored, added] =
                storedLabels.try_emplace(Utf8Cut(label, kStoredLabelChars), label);
            // Only the first label with a given stored form is kept. A different label that cuts
            // to the same 13 characters fails: "Loop_counter_a" and "Loop_counter_b" both store as
            // "Loop_counter_". The same label written twice is not reported by this check.
            if (!added && stored->second != label) {
                return ValidationError{row, ValidationFault::AmbiguousLabel};
            }
        }
        // Labels are checked before the function name, so an ambiguous label is reported even on a
        // row whose function is also unknown.
        const int function = catalogues.functions.FindExact(name);
        if (function < 0) {
            return ValidationError{row, ValidationFault::UnknownFunction};
        }
        const FunctionDef& def = catalogues.functions.Entry(function);
        const auto valid = [&](int column) {
            return EncodeCell(grid, column, row, function, catalogues).valid;
        };
        if (!valid(ColCondition)) {
            return ValidationError{row, ValidationFault::BadCondition};
        }
        // Operand columns for which the function defines no type may hold anything, while the
        // condition and the error flag are always checked. For a jump row, a bad first parameter
        // means its label is unknown.
        if (!valid(ColParam1) && !def.typeX.empty()) {
            return ValidationError{row, function == kJumpFunction ? ValidationFault::UnknownLabel
                                                                  : ValidationFault::BadParam1};
        }
        if (!valid(ColParam2) && !def.typeY.empty()) {
            return ValidationError{row, ValidationFault::BadParam2};
        }
        if (!valid(ColResult) && !def.typeResult.empty()) {
            return ValidationError{row, ValidationFault::BadResult};
        }
        if (!valid(ColErrorFlag)) {
            return ValidationError{row, ValidationFault::BadErrorFlag};
        }
    }
    return std::nullopt;
}

std::string FormatValidationMessage(const ValidationError& error, const ModelTexts& texts) {
    // Example: a fault at row 12 gives the INF_LN text, " 12: " and the fault's text.
    return texts.Get("INF_LN") + " " + std::to_string(error.row) + ": " +
           texts.Get(FaultKey(error.fault));
}

bool ValidateProgram(const ProgramGrid& grid, const Catalogues& catalogues, const ModelTexts& texts,
                     std::string& message) {
    const auto fault = FindFirstFault(grid, catalogues);
    if (!fault) {
        message.clear();
        return true;
    }
    message = FormatValidationMessage(*fault, texts);
    return false;
}

} // namespace vx
