#pragma once

// Row validation before a program leaves the editor (saving, text export, writing to a
// module). The check stops at the first faulty row. Callers convert labels to numbers
// first and back afterwards (LabelBook).

#include "editor/model/catalogue.h"
#include "editor/model/model_texts.h"
#include "editor/model/program_grid.h"

#include <optional>
#include <string>

namespace vx {

// The faults, with the language key of their text.
enum class ValidationFault {
    NoFunctionName,  // INF_NF "brak nazwy funkcji": empty Function followed by a used row
    UnknownFunction, // INF_IF "nieznana funkcja"
    UnknownLabel,    // INF_IL "nieznana etykieta": jump whose target names no label
    BadCondition,    // INF_IC "niedozwolony warunek"
    BadParam1,       // INF_P1 "niedozwolony parametr 1"
    BadParam2,       // INF_P2 "niedozwolony parametr 2"
    BadResult,       // INF_IR "niedozwolony wynik"
    BadErrorFlag,    // INF_IE "niedozwolony wskaźnik błędu"
    AmbiguousLabel,  // INF_AL "niejednoznaczna etykieta": differs from an earlier row's
                     // label only after the 13 characters a program file keeps
};

struct ValidationError {
    int row = 0; // grid row (1 = first program row)
    ValidationFault fault = ValidationFault::NoFunctionName;
};

// Language key of a fault's text ("INF_NF" ...).
const char* FaultKey(ValidationFault fault);

// The first faulty row, or nothing when every row is acceptable. A jump row (entry 24)
// whose parameter X cannot be encoded is reported as UnknownLabel: after labels to numbers
// such a text is a label that no row carries.
std::optional<ValidationError> FindFirstFault(const ProgramGrid& grid,
                                              const Catalogues& catalogues);

// "%s %d: %s" from INF_LN, the grid row and the fault's text, e.g. "Wiersz 7: nieznana
// funkcja".
std::string FormatValidationMessage(const ValidationError& error, const ModelTexts& texts);

// True when every row is acceptable; otherwise false with the message in `message`.
bool ValidateProgram(const ProgramGrid& grid, const Catalogues& catalogues, const ModelTexts& texts,
                     std::string& message);

} // namespace vx
